/*
 * Table-driven checks of how UTF-8 text divides into units: where the last cluster begins, where a
 * cut may fall, where the first wide character stands and which pieces a line may be wrapped into.
 * Offsets count bytes, not characters, and most non-ASCII input is spelled as byte escapes so that
 * they can be counted by hand and malformed sequences can be given too. The tests share no state,
 * and a failing table row is identified by the name streamed after its check.
 */
#include "launcher/window/text_units.h"

#include <gtest/gtest.h>

namespace {

TEST(LastClusterStart, StepsBackOverWholeCharacters) {
  const struct {
    const char* name;
    std::string text;
    // Byte offset where the last cluster begins, 0 for empty text. Malformed bytes count one by
    // one: in "ab\xE4\xB8" the answer is 3, the last byte alone, not 2 where the cut sequence
    // begins.
    size_t start;
  } cases[] = {
      {"ASCII", "abc", 2},
      {"empty", "", 0},
      {"e and a combining acute", "xe\xCC\x81", 1},
      {"two combining marks", "xa\xCC\x81\xCC\xA3", 1},
      {"Hangul syllable", "a\xED\x95\x9C", 1},
      {"Hangul jamo: leading, vowel, trailing", "a\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},
      {"variation selector", "a\xE2\x9D\xA4\xEF\xB8\x8F", 1},
      {"skin tone", "a\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD", 1},
      {"family joined by zero-width joiners",
       "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
      {"ideograph", "\xE4\xB8\xAD\xE6\x96\x87", 3},
      {"a stray continuation byte is one character", "ab\x80", 2},
      {"a cut sequence is one character", "ab\xE4\xB8", 3},
      {"an overlong form is one character", "a\xC0\xAF", 2},
      {"a surrogate is one character", "a\xED\xA0\x80", 3},
      {"a lone lead byte", "a\xF0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastClusterStart(c.text.data(), c.text.size()), c.start) << c.name;
  }
}

TEST(HasWideCharacters, PunctuationAndArrowsAloneKeepTheLatinFace) {
  const struct {
    const char* name;
    std::string text;
    // Byte length does not decide this: a whole ellipsis (E2 80 A6) is not wide, yet its first two
    // bytes alone are, as malformed input counts as wide.
    bool wide;
  } cases[] = {
      {"ASCII", "Start Game", false},
      {"Latin letters of two bytes", "Atualização", false},
      {"an ellipsis (General Punctuation)", "Checking\xE2\x80\xA6", false},
      {"a dot and an en dash", "1.0 KB \xC2\xB7 2 s \xE2\x80\x93 3 s", false},
      {"an arrow", "1.2 \xE2\x86\x92 1.3", false},
      {"ideographs", "\xE6\xA3\x80\xE6\x9F\xA5", true},
      {"Hangul", "\xED\x99\x95\xEC\x9D\xB8", true},
      {"an ellipsis after ideographs", "\xE6\xA3\x80\xE2\x80\xA6", true},
      {"ideographs after an ellipsis", "\xE2\x80\xA6\xE6\xA3\x80", true},
      {"an emoji", "\xF0\x9F\x8E\xAE", true},
      {"the ideographic full stop", "\xE3\x80\x82", true},
      {"a cut sequence", "ab\xE2\x80", true},
      {"a lead byte without its continuation", "\xE2" "ab", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasWideCharacters(c.text), c.wide) << c.name;
  }
}

TEST(CutPoints, EveryPlaceACutFromTheEndStopsAt) {
  const struct {
    const char* name;
    std::string text;
    // Ascending byte offsets, with 0 and the text's size both included, so empty text gives just
    // {0}. In the family row, 1 + 4 + 3 + 4 bytes put the second point at 12.
    std::vector<size_t> points;
  } cases[] = {
      {"empty", "", {0}},
      {"ASCII", "abc", {0, 1, 2, 3}},
      {"combining acutes stay with their letter", "e\xCC\x81" "e\xCC\x81", {0, 3, 6}},
      {"ideographs", "\xE4\xB8\xAD\xE6\x96\x87", {0, 3, 6}},
      {"a family joined by zero-width joiners",
       "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" "b", {0, 1, 12, 13}},
      {"a stray continuation byte after an ellipsis", "\xE2\x80\xA6\x80", {0, 3, 4}},
      {"a cut sequence at the end, byte by byte", "ab\xE4\xB8", {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(CutPoints(c.text), c.points) << c.name;
}

TEST(FirstWideCharacter, WhereTheFaceChanges) {
  const struct {
    const char* name;
    std::string text;
    size_t at;
  } cases[] = {
      {"none", "Start Game \xE2\x86\x92 1.3\xE2\x80\xA6", std::string_view::npos},
      {"Hangul after Latin", "Emberwake \xED\x95\x9C", 10},
      {"an ideograph after an ellipsis", "\xE2\x80\xA6\xE6\xA3\x80", 3},
      {"a cut sequence", "ab\xE2\x80", 2},
      {"an emoji first", "\xF0\x9F\x8E\xAE!", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWideCharacter(c.text), c.at) << c.name;
    // The two functions must agree on what is wide, so a change to the classification has to reach
    // both.
    EXPECT_EQ(HasWideCharacters(c.text), c.at != std::string_view::npos) << c.name;
  }
}

// Flattens the tokens so that one comparison covers texts and boundaries: "_" marks a token with
// space before it, "|" one without.
std::string Tokens(const std::string& text) {
  std::string out;
  for (const WrapToken& t : SplitWrapTokens(text)) out += (t.space_before ? "_" : "|") + t.text;
  return out;
}

TEST(SplitWrapTokens, IdeographsStandAloneAndClosingMarksStayBehind) {
  EXPECT_EQ(Tokens("Start the game"), "|Start_the_game");
  // Leading space marks the first token, a mixed run counts as one gap, and trailing space adds no
  // token.
  EXPECT_EQ(Tokens("  two\n\tlines "), "_two_lines");
  // 中文，好。 : the comma and full stop join the ideograph before them.
  EXPECT_EQ(Tokens("\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE5\xA5\xBD\xE3\x80\x82"),
            "|\xE4\xB8\xAD|\xE6\x96\x87\xEF\xBC\x8C|\xE5\xA5\xBD\xE3\x80\x82");
  // Hangul syllables extend a word like Latin letters.
  EXPECT_EQ(Tokens("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ok"),
            "|\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4_ok");
  // A closing mark after a space does not join: it stands alone.
  EXPECT_EQ(Tokens("a \xE3\x80\x82"), "|a_\xE3\x80\x82");
  EXPECT_EQ(Tokens("v2\xE4\xB8\xAD"), "|v2|\xE4\xB8\xAD");
}

}  // namespace
