// umbravel-lang-check: the translators' checker (checker.h). This file holds only the process
// boundary: arguments in, lines and the exit status out.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/lang_check/checker.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  lang_check::Options options;
  std::string error;
  if (!lang_check::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "umbravel-lang-check: %s\n(umbravel-lang-check --help shows the usage)\n",
                 error.c_str());
    return lang_check::kBadUsage;
  }
  if (options.help) {
    std::fputs(lang_check::kUsage, stdout);
    return lang_check::kPassed;
  }
  std::vector<std::string> lines;
  const int status = lang_check::Run(options, lines);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return status;
}
