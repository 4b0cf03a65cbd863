/*
 * Runs literal strings through three scanners of message text and compares what each returns with
 * a hand-written result: the brace pairs, whether a percent sign stands alone, and the summary of
 * a printf format.
 */
#include "tools/lang_check/placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Repeats are kept, so "{} ({}%)" gives "{}" twice and a translation that drops one can be
// noticed.
TEST(BracePlaceholders, FindsEmptyAndNamedPairsSorted) {
  const struct {
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"Checking {} ({}%)", {"{}", "{}"}},
      {"{name} has {count_2} keys", {"{count_2}", "{name}"}},
      {"{b} then {a}", {"{a}", "{b}"}},  // the order in the sentence is free
      {"{not a placeholder}", {}},       // a space ends the name
      {"{ {x} }", {"{x}"}},
      {"unclosed {name", {}},
      {"{{}}", {"{}"}},
      {"no braces", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lang_check::BracePlaceholders(c.text), c.found) << c.text;
}

TEST(HasLonePercent, OnlyForAPercentThatStartsNothing) {
  const struct {
    const char* format;
    bool lone;
  } cases[] = {
      {"%d%%", false},           {"100%% done", false},
      {"%(name) and %s", false}, {"%lld h %02lld min", false},
      {"100% done", true},  // "% d" is no conversion of this grammar, yet printf would read one
      {"ends with %", true},     {"%s at 50%", true},
      {"no percent", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lang_check::HasLonePercent(c.format), c.lone) << c.format;
}

TEST(DescribeSpecs, ConversionsInOrderThenNamedPlaceholders) {
  // Plain conversions keep their order because printf matches them to arguments by position; the
  // named ones follow, sorted, and "%%" adds nothing.
  EXPECT_EQ(lang_check::DescribeSpecs("%(b) %s of %d %(a) 100%%"), "%s %d %(a) %(b)");
  EXPECT_EQ(lang_check::DescribeSpecs("plain"), "none");
}

}  // namespace
