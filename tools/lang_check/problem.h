// One finding of the checker, about one key of one language ("en" for the sources themselves),
// and the one-line form in which the tool prints it. Errors fail the check; warnings are for the
// translator's next pass. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lang_check {

struct Problem {
  enum class Severity { kWarning, kError };
  std::string language;  // a language code, or "en" for a problem of the sources
  std::string key;       // the translation key, or a file name when no key is concerned
  std::string message;
  Severity severity = Severity::kError;
};

// "ko: launcher.Launcher.play: missing translation"; a warning reads
// "ko: launcher.Launcher.play: warning: ...".
std::string FormatProblem(const Problem& problem);

bool HasErrors(const std::vector<Problem>& problems);

// The text in double quotes, with line feeds, tabs, quotes and backslashes written as escapes so
// that a message stays on one line.
std::string Quoted(std::string_view text);

// Orders by language, then key, keeping the order of a key's problems.
void SortProblems(std::vector<Problem>& problems);

}  // namespace lang_check
