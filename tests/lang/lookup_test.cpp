#include "lang/lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "lang/catalogue.h"
#include "lang/current.h"
#include "lang/hash8.h"
#include "tests/lang/lang_test_support.h"
#include "tests/support/scoped_env.h"

namespace {

using lang_testing::LangTest;
using testing_support::ScopedEnv;

// A small Korean catalogue: rows as a translation file would hold them.
const char* const kKoreanRows =
    "launcher.Updater.repair_stopped\t\xEB\xB3\xB5\xEA\xB5\xAC \xEC\xA4\x91\xEC\xA7\x80\n"
    "launcher.Updater.checking_files\t%s \xED\x8C\x8C\xEC\x9D\xBC \xED\x99\x95\xEC\x9D\xB8\n"
    "launcher.Updater.checking_files_2\t%d \xED\x8C\x8C\xEC\x9D\xBC \xED\x99\x95\xEC\x9D\xB8\n"
    "launcher.Launcher.blank\t\\r\n"                                   // decodes to nothing: not kept
    "launcher.Updater.lone_percent\t%s \xED\x8C\x8C\xEC\x9D\xBC 50%\n"  // refused when loaded
    "launcher.Updater.no_conversion\t50% \xED\x8C\x8C\xEC\x9D\xBC\n";
const char* const kRepairStopped = "\xEB\xB3\xB5\xEA\xB5\xAC \xEC\xA4\x91\xEC\xA7\x80";

void UseKorean() {
  Lang::SetCurrent("ko");
  Lang::Clear();
  Lang::LoadStats stats;
  Lang::ParseInto(kKoreanRows, stats);
  ASSERT_EQ(Lang::Size(), 4u);
  ASSERT_EQ(stats.empty, 1u);
  ASSERT_EQ(stats.refused, 1u);
}

TEST_F(LangTest, GetAnswersTheTranslationOrTheFallback) {
  UseKorean();
  const char* fallback = "Repair stopped";
  EXPECT_STREQ(Lang::Get("launcher.Updater.repair_stopped", fallback), kRepairStopped);
  EXPECT_EQ(Lang::Get("launcher.Updater.not_there", fallback), fallback);
  EXPECT_EQ(Lang::Get(nullptr, fallback), fallback);
  EXPECT_EQ(Lang::Get("", fallback), fallback);
  EXPECT_STREQ(Lang::Get("launcher.Updater.not_there", nullptr), "");
  // A translation that decodes to nothing is not kept: an empty text never replaces the English.
  EXPECT_STREQ(Lang::Get("launcher.Launcher.blank", "Blank"), "Blank");
  // Text pointers are the catalogue's own: the same one on every call.
  EXPECT_EQ(Lang::Get("launcher.Updater.repair_stopped", fallback),
            Lang::Get("launcher.Updater.repair_stopped", "other"));

  EXPECT_EQ(Lang::Get(std::string("launcher.Updater.repair_stopped"), std::string(fallback)),
            kRepairStopped);
  EXPECT_EQ(Lang::Get(std::string("launcher.Updater.nope"), std::string(fallback)), fallback);
  EXPECT_EQ(Lang::Get(std::string(), std::string(fallback)), fallback);
}

TEST_F(LangTest, EnglishNeverConsultsTheCatalogue) {
  UseKorean();
  Lang::SetCurrent("en");
  const char* fallback = "Repair stopped";
  EXPECT_EQ(Lang::Get("launcher.Updater.repair_stopped", fallback), fallback);
  EXPECT_EQ(Lang::Get(std::string("launcher.Updater.repair_stopped"), std::string(fallback)),
            fallback);
}

TEST_F(LangTest, TheCatalogueIsNotTiedToTheLanguage) {
  UseKorean();
  Lang::SetCurrent("pt-BR");  // without a new Load the Korean catalogue still answers
  EXPECT_STREQ(Lang::Get("launcher.Updater.repair_stopped", "Repair stopped"), kRepairStopped);
}

TEST_F(LangTest, PseudoLanguagesTransformTheFallbackAndCacheIt) {
  UseKorean();
  Lang::SetCurrent("xx");
  const char* first = Lang::Get("launcher.Updater.repair_stopped", "Retry");
  EXPECT_STREQ(first, "[Rétrý]");  // the key is not used
  EXPECT_EQ(Lang::Get("another.key", std::string("Retry").c_str()), first);
  const char* empty = "";
  EXPECT_EQ(Lang::Get("k", empty), empty);
  EXPECT_EQ(Lang::Get(std::string("k"), std::string("Retry")), "[Rétrý]");
  EXPECT_EQ(Lang::Get(std::string("k"), std::string()), "");

  Lang::SetCurrent("xx-cjk");
  EXPECT_STREQ(Lang::Get("k", "Retry"), "「Ｒｅｔｒｙ」");  // a cache of its own
  EXPECT_EQ(Lang::Get(std::string("k"), std::string("Retry")), "「Ｒｅｔｒｙ」");
  Lang::SetCurrent("xx");
  EXPECT_EQ(Lang::Get("k", "Retry"), first);
}

TEST_F(LangTest, TFmtRefusesATranslationWithOtherConversions) {
  UseKorean();
  const char* english = "Checking %s files";
  const struct {
    const char* key;
    const char* expected;  // null: the English format itself
  } cases[] = {
      {"launcher.Updater.checking_files", "%s \xED\x8C\x8C\xEC\x9D\xBC \xED\x99\x95\xEC\x9D\xB8"},
      {"launcher.Updater.checking_files_2", nullptr},  // %d where English has %s
      {"launcher.Updater.not_there", nullptr},
      {"launcher.Updater.repair_stopped", nullptr},    // no conversion at all
      {"launcher.Updater.lone_percent", nullptr},      // refused when loaded
  };
  for (const auto& c : cases) {
    const char* got = Lang::TFmt(c.key, english);
    if (c.expected) EXPECT_STREQ(got, c.expected) << "key: " << c.key;
    else EXPECT_EQ(got, english) << "key: " << c.key;
  }
  // A text without conversions may hold a lone "%" (a brace text's "({}%)"), but never as a printf
  // format: printf would read "% " as a conversion.
  EXPECT_STREQ(Lang::TFmt("launcher.Updater.no_conversion", "50%% of the files"), "50%% of the files");
  EXPECT_STREQ(Lang::Get("launcher.Updater.no_conversion", "50% of the files"),
               "50% \xED\x8C\x8C\xEC\x9D\xBC");
  // Without an English format there is nothing to check against: the translation is returned.
  EXPECT_STREQ(Lang::TFmt("launcher.Updater.checking_files", nullptr), cases[0].expected);
  EXPECT_STREQ(Lang::TFmt("launcher.Updater.not_there", nullptr), "");
  Lang::SetCurrent("xx");
  EXPECT_STREQ(Lang::TFmt("any", english), "[Çhéçkîñg %s fîlés~~~~~]");
}

TEST_F(LangTest, PluralSIsTheEnglishEnding) {
  const struct {
    const char* code;
    std::int64_t count;
    const char* ending;
  } cases[] = {
      {"en", 1, ""},  {"en", 0, "s"},  {"en", 2, "s"},     {"en", -1, "s"},
      {"xx", 1, ""},  {"xx", 5, "s"},  {"xx-cjk", 5, ""},  {"ko", 0, ""},
      {"ko", 1, ""},  {"pt-BR", 3, ""}, {"zh-Hans", 3, ""},
  };
  for (const auto& c : cases) {
    Lang::SetCurrent(c.code);
    EXPECT_STREQ(Lang::PluralS(c.count), c.ending) << c.code << " " << c.count;
  }
}

// Strict mode is read once per process, so each setting is checked in a fresh one.
std::string CheckStrictMode(const char* setting, bool strict) {
  ScopedEnv env;
  env.Set("UMBRAVEL_LANG_STRICT", setting);
  Lang::SetCurrent("ko");
  Lang::LoadStats stats;
  Lang::ParseInto("stale\tOld\t00000000\nfresh\tNew\t" + Lang::Hash8("English") +
                      "\nunhashed\tAny\n",
                  stats);
  std::string problems;
  if (Lang::Strict() != strict) problems += "Strict() is wrong\n";
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"stale", strict ? "English" : "Old"}, {"fresh", "New"}, {"unhashed", "Any"}};
  for (const auto& c : cases) {
    const std::string pointer_form = Lang::Get(c.key, "English");
    const std::string string_form = Lang::Get(std::string(c.key), std::string("English"));
    if (pointer_form != c.expected || string_form != c.expected) {
      problems += std::string(c.key) + ": " + pointer_form + " / " + string_form + "\n";
    }
  }
  return problems;
}

TEST(Strict, OnlyOneTurnsItOnAndItHidesStaleTranslations) {
  EXPECT_IN_FRESH_PROCESS(CheckStrictMode("1", true));
  EXPECT_IN_FRESH_PROCESS(CheckStrictMode("true", false));
  EXPECT_IN_FRESH_PROCESS(CheckStrictMode("", false));
}

}  // namespace
