/*
 * Checks the made-up translations used to test the interface, in the accented "xx" form and the
 * full-width "xx-cjk" form. Both change letters, leave conversions alone and put brackets around
 * the result, but return a text without letters to change as it came. The last table fixes which
 * spans are protected and how far a closing mark may be from its opening.
 */
#include "lang/pseudo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// With n bytes of text, 4n + 5 above 29 adds (4n + 5) / 10 - 2 tildes, rounded down: 15 bytes give
// 65, so 6 - 2 = 4. Seven bytes is the shortest text that gets one.
TEST(Pseudo, AccentsLettersAndPadsLongerTexts) {
  const struct {
    const char* text;
    std::string pseudo;
  } cases[] = {
      {"Retry", "[Rétrý]"},  // 4 x 5 + 5 = 25 is not above 29: no tildes
      {"Download failed", "[Döwñlöád fáîléd~~~~]"},
      {"Abcdefg", "[Åbçdéfg~]"},  // 4 x 7 + 5 = 33: 3 - 2 = 1 tilde
      {"ACEINOUY aceinouy", "[ÅÇÉÎÑÖÜY áçéîñöüý~~~~~]"},
      {"Checking %s files", "[Çhéçkîñg %s fîlés~~~~~]"},
      {"%d%%", "%d%%"},        // no letters: unchanged, without brackets
      {"", ""},
      {"12 / 34", "12 / 34"},
      {"Café 1", "[Çáfé 1~]"},  // é is copied as it is; its two bytes count in the length
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::Pseudo(c.text, "xx"), c.pseudo) << "text: \"" << c.text << "\"";
  }
}

// No tildes here: "Checking %s files" gets five in "xx" and none in this mode.
TEST(Pseudo, CjkModeUsesFullWidthLettersInCornerBrackets) {
  const struct {
    const char* text;
    std::string pseudo;
  } cases[] = {
      {"Retry", "「Ｒｅｔｒｙ」"},
      {"Go 2 Az", "「Ｇｏ 2 Ａｚ」"},  // digits and spaces stay half-width
      {"Checking %s files", "「Ｃｈｅｃｋｉｎｇ %s ｆｉｌｅｓ」"},
      {"%d%%", "%d%%"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::Pseudo(c.text, "xx-cjk"), c.pseudo) << "text: \"" << c.text << "\"";
  }
}

// Needed for "ñ", which is two bytes in UTF-8, so the count constructor of std::string cannot
// repeat it.
std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A span that is not closed in time loses its protection and its letters are accented like the
// rest.
TEST(Pseudo, CopiesProtectedSpansUnchanged) {
  // After "{" these put the "}" 24 bytes on, the furthest that still protects a tag.
  const std::string a23 = std::string(23, 'a');
  // After "%(" these put the ")" 40 bytes after the "%", the furthest allowed.
  const std::string n38 = std::string(38, 'n');
  const struct {
    const char* why;
    std::string text;
    std::string pseudo;
  } cases[] = {
      {"named placeholder", "Got %(count)s", "[Göt %(count)s~~~]"},
      {"named placeholder closed 40 bytes on", "%(" + n38 + ")", "%(" + n38 + ")"},
      // 42 bytes: 4 x 42 + 5 = 173, so 17 - 2 = 15 tildes.
      {"named placeholder closed 41 bytes on", "%(" + n38 + "n)",
       "[%(" + Repeat("ñ", 39) + ")" + std::string(15, '~') + "]"},
      {"printf conversions", "Got %-5.2lf and %I64d", "[Göt %-5.2lf áñd %I64d~~~~~~]"},
      {"percent then a space", "Go % done", "[Gö % döñé~~]"},
      {"name token", "Hi ⟦player name⟧!", "[Hî ⟦player name⟧!~~~~~~]"},
      {"unclosed name token", "Hi ⟦name", "[Hî ⟦ñámé~~]"},
      {"brace tag", "Press {key_a} now", "[Préss {key_a} ñöw~~~~~]"},
      {"angle tags", "A <b>bold</b> move", "[Å <b>böld</b> mövé~~~~~]"},
      {"tag closed 24 bytes on", "{" + a23 + "}", "{" + a23 + "}"},
      // 26 bytes: 4 x 26 + 5 = 109, so 10 - 2 = 8 tildes.
      {"tag closed 25 bytes on", "{" + a23 + "a}",
       "[{" + Repeat("á", 24) + "}" + std::string(8, '~') + "]"},
      {"tag with a space before its end", "<a b> ok", "[<á b> ök~]"},
      {"brace closed by an angle", "{abc> x", "[{ábç> x~]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::Pseudo(c.text, "xx"), c.pseudo) << c.why << ": \"" << c.text << "\"";
  }
}

}  // namespace
