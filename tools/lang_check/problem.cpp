/*
 * Turns findings into printable lines, orders them and tells whether one of them is an error. The
 * functions share no state, so a list can be tested before or after it is sorted.
 */
#include "tools/lang_check/problem.h"

#include <algorithm>

namespace lang_check {

std::string FormatProblem(const Problem& problem) {
  const char* level = problem.severity == Problem::Severity::kWarning ? "warning: " : "";
  return problem.language + ": " + problem.key + ": " + level + problem.message;
}

bool HasErrors(const std::vector<Problem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Problem::Severity::kError; });
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

void SortProblems(std::vector<Problem>& problems) {
  // The comparison looks at language and key only, so findings about the same key compare equal;
  // the stable sort is what keeps them in the order they were added.
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
    return a.language != b.language ? a.language < b.language : a.key < b.key;
  });
}

}  // namespace lang_check
