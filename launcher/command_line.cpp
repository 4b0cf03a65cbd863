#include "launcher/command_line.h"

#include "lang/ascii.h"

namespace {

// kFile is taken verbatim like kVerbatim, but an empty one is a usage error: it names a file
// to write, and an empty name would quietly turn the run into another mode.
enum class Value { kNone, kVerbatim, kFile, kLower, kSize };

struct Option {
  const char* name;
  Value value;
  // Exactly one of these is used, as `value` says.
  bool CommandLine::*flag = nullptr;
  std::string CommandLine::*text = nullptr;
  Size CommandLine::*size = nullptr;
};

const Option kOptions[] = {
    {"--start", Value::kNone, &CommandLine::start},
    {"--dry-run", Value::kNone, &CommandLine::dry_run},
    {"--capture", Value::kFile, nullptr, &CommandLine::capture},
    {"--size", Value::kSize, nullptr, nullptr, &CommandLine::size},
    {"--open", Value::kLower, nullptr, &CommandLine::open},
    {"--hover", Value::kLower, nullptr, &CommandLine::hover},
    {"--advanced", Value::kNone, &CommandLine::advanced},
    {"--version", Value::kLower, nullptr, &CommandLine::version},
    {"--display", Value::kLower, nullptr, &CommandLine::display},
    {"--res", Value::kSize, nullptr, nullptr, &CommandLine::res},
    {"--desktop", Value::kSize, nullptr, nullptr, &CommandLine::desktop},
    {"--script", Value::kVerbatim, nullptr, &CommandLine::script},
    {"--update", Value::kNone, &CommandLine::update},
    {"--repair", Value::kNone, &CommandLine::repair},
};

const Option* FindOption(const std::string& name) {
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

void Apply(const Option& option, const std::string& value, CommandLine& out) {
  switch (option.value) {
    case Value::kNone: out.*option.flag = true; break;
    case Value::kVerbatim:
    case Value::kFile: out.*option.text = value; break;
    case Value::kLower: out.*option.text = AsciiLower(value); break;
    case Value::kSize: out.*option.size = ParseSize(value); break;
  }
}

}  // namespace

const std::string& UsageText() {
  static const std::string text =
      "UmbravelLauncher [--start | --dry-run | --capture OUT.png [--size WxH] [--open "
      "version|resolution|display|language|warning]\n"
      "                 [--hover start|quit|option|stay|switch] [--advanced]]\n"
      "                 [--version emberwake|original] [--display windowed|borderless|fullscreen] "
      "[--res WxH]\n"
      "                 [--desktop WxH] [--script STEPS]\n"
      "UmbravelLauncher --update | --repair   (in a game package: UMBRAVEL_PACKAGE_ROOT)\n";
  return text;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const Option* option = FindOption(args[i]);
    if (!option) return false;
    // An option that takes a value consumes the next argument whatever it looks like; as the
    // last argument its value is empty.
    std::string value;
    if (option->value != Value::kNone && i + 1 < args.size()) value = args[++i];
    if (option->value == Value::kFile && value.empty()) return false;
    Apply(*option, value, out);
  }
  return out.size.width > 0;
}
