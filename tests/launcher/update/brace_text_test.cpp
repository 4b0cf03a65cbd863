/*
 * Runs a table of texts and values through FillBraces, where each {} takes the next value while
 * any are left.
 */
#include "launcher/update/brace_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FillBracesTest, FillsPairsLeftToRightAndLeavesTheRest) {
  struct Case {
    const char* text;
    std::vector<std::string> values;
    const char* want;
  };
  // In {{}} the first brace is not directly followed by a closing one, so only the inner pair is
  // filled, giving {a}.
  const Case cases[] = {
      {"Checking {} ({}%)", {"part 1 of 2", "42"}, "Checking part 1 of 2 (42%)"},
      {"{} {} {}", {"a", "b"}, "a b {}"},                 // a third pair stays
      {"{x} {", {"a"}, "{x} {"},                           // no closing brace right after
      {"{{}}", {"a"}, "{a}"},
      {"no braces", {"a"}, "no braces"},
      {"{}", {}, "{}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(update::FillBraces(c.text, c.values), c.want) << c.text;
  }
}

}  // namespace
