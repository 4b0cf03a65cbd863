/*
 * Pins how locale texts and language names become language codes, and what the language tables
 * answer for such codes. Normalize gives an empty text for what it does not know, while FromLocale
 * turns that into English, so its callers need no check of their own.
 */
#include "lang/language.h"

#include <gtest/gtest.h>

namespace {

// Outer whitespace, letter case and an encoding or "@" suffix do not count, but a known beginning
// is not enough: "kor" gives "ko" and "kox" gives "".
TEST(Normalize, MapsLanguageAndLocaleTextsToCodes) {
  const struct {
    const char* text;
    const char* code;
  } cases[] = {
      {" PT_br.UTF-8 ", "pt-BR"}, {"pt", "pt-BR"}, {"portuguese", "pt-BR"}, {"pt-PT", "pt-BR"},
      {"zh_TW", "zh-Hans"}, {"zh", "zh-Hans"}, {"chinese", "zh-Hans"}, {"zh-Hant", "zh-Hans"},
      {"en-GB", "en"}, {"C", "en"}, {"posix", "en"}, {"en_US@euro", "en"},
      {"ko_KR.UTF-8", "ko"}, {"kor", "ko"}, {"Korean", "ko"},
      {"XX-Latin", "xx"}, {"xx", "xx"}, {"xx_CJK", "xx-cjk"},
      {"english", ""}, {"fr", ""}, {"", ""}, {"   ", ""}, {"eng", ""}, {"kox", ""},
      {"\tko\n", "ko"}, {"c.UTF-8", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::Normalize(c.text), c.code) << "text: \"" << c.text << "\"";
  }
}

// Normalize accepts "xx", yet a system locale must not select a test language.
TEST(FromLocale, NeverEmptyAndNeverATestCode) {
  EXPECT_EQ(Lang::FromLocale("xx-cjk"), "en");
  EXPECT_EQ(Lang::FromLocale("xx"), "en");
  EXPECT_EQ(Lang::FromLocale(""), "en");
  EXPECT_EQ(Lang::FromLocale("fr_FR.UTF-8"), "en");
  EXPECT_EQ(Lang::FromLocale("ko_KR.UTF-8"), "ko");
}

TEST(LanguageTable, PickerAndNames) {
  ASSERT_EQ(Lang::Languages().size(), 4u);
  EXPECT_STREQ(Lang::Languages()[2].code, "zh-Hans");
  const auto picker = Lang::PickerLanguages(true);
  // Stops the test here if the list is shorter, since index 5 is read next.
  ASSERT_EQ(picker.size(), 6u);
  EXPECT_STREQ(picker[5].code, "xx-cjk");
  EXPECT_EQ(Lang::PickerLanguages(false).size(), 4u);
  EXPECT_STREQ(Lang::NativeName("xx-cjk"), "[Pseudo CJK]");
  EXPECT_STREQ(Lang::NativeName("ko"), "\uD55C\uAD6D\uC5B4");
  // An unknown code gets the English name, not an empty text.
  EXPECT_STREQ(Lang::NativeName("fr"), "English");
  EXPECT_TRUE(Lang::IsCjk("xx-cjk"));
  EXPECT_FALSE(Lang::IsCjk("zh"));  // exact codes only
  EXPECT_EQ(Lang::CjkSansFace("ko"), 1);
  EXPECT_EQ(Lang::CjkSansFace("zh-Hans"), 2);
  EXPECT_EQ(Lang::CjkMonoFace("ko"), 6);
  EXPECT_EQ(Lang::CjkMonoFace("en"), 7);
}

}  // namespace
