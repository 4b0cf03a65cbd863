// The command-line reader on any arguments (the input's zero-byte-separated pieces): accepted
// or refused, never a crash; an accepted line always has a usable capture size.
#include "fuzz/fuzz_support.h"
#include "launcher/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  std::vector<std::string> args;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  CommandLine line;
  if (ParseCommandLine(args, line)) {
    fuzz::Require(line.size.width >= 320 && line.size.height >= 240, "a usable capture size");
  }
  return 0;
}
