/*
 * Turns the argument list into an Arguments value, checked against the named command's syntax.
 * ParseArguments settles help and the command first, then hands each position to ReadOption, which
 * moves the shared index past a separate value, and checks required options last. The first
 * problem ends the parse.
 */
#include "tools/publish/command_line.h"

#include <algorithm>

namespace publish {
namespace {

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// One option at args[i]; moves i past its value when it takes one.
bool ReadOption(const std::vector<std::string>& args, size_t& i, const CommandSyntax& syntax,
                Arguments& out, std::string& error) {
  std::string name = args[i];
  std::string value;
  const size_t equals = name.find('=');
  const bool inline_value = equals != std::string::npos;
  if (inline_value) {
    value = name.substr(equals + 1);
    name.resize(equals);
  }
  const std::string where = syntax.name + ": ";
  if (Has(syntax.flags, name)) {
    if (inline_value) error = where + name + " takes no value";
    else if (!out.flags.insert(name).second) error = where + name + " is given twice";
    // `error` must be empty on entry, since an accepted flag reports success through it.
    return error.empty();
  }
  if (!Has(syntax.values, name)) {
    error = where + (name.starts_with("-") ? "unknown option " + name
                                           : "unexpected argument '" + name + "'");
    return false;
  }
  // The next argument is the value whatever it looks like: "--feed --full" gives --feed the value
  // "--full". An inline value may be empty, as in "--feed=".
  if (!inline_value && ++i >= args.size()) {
    error = where + name + " needs a value";
    return false;
  }
  if (!inline_value) value = args[i];
  if (!out.values.emplace(name, value).second) {
    error = where + name + " is given twice";
    return false;
  }
  return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, const std::vector<CommandSyntax>& syntaxes,
                    Arguments& out, std::string& error) {
  out = Arguments();
  out.help = std::any_of(args.begin(), args.end(),
                         [](const std::string& a) { return a == "--help" || a == "-h"; });
  if (args.empty()) {
    error = "no command given";
    return false;
  }
  out.command = args[0];
  // In "--help" alone the first argument is no command; "COMMAND --help" keeps the name.
  if (out.help && args[0].starts_with("-")) out.command.clear();
  if (out.help) return true;
  const auto syntax = std::find_if(syntaxes.begin(), syntaxes.end(),
                                 [&](const CommandSyntax& s) { return s.name == args[0]; });
  if (syntax == syntaxes.end()) {
    error = "unknown command '" + args[0] + "'";
    return false;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (!ReadOption(args, i, *syntax, out, error)) return false;
  }
  for (const std::string& name : syntax->required) {
    if (!out.values.count(name)) {
      error = syntax->name + ": " + name + " is required";
      return false;
    }
  }
  return true;
}

bool ParseWhole(const std::string& text, long long low, long long high, long long& value) {
  // Eighteen digits always fit a long long, so the sum below cannot overflow. Longer text is
  // refused even if it is only leading zeros, and signs and spaces fail the digit test.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

}  // namespace publish
