/*
 * Checks how the current language code is chosen and kept: a recognised environment value wins,
 * then the settings file, then English. The first call to Current fixes the answer for the
 * process, so those checks each run in a fresh one and report a problem as text, empty when all is
 * well. SetCurrent can still change the code later, and references handed out before must keep
 * their value.
 */
#include "lang/current.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/lang/lang_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using lang_testing::LangTest;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteText;

struct StartCase {
  const char* why;
  const char* umbravel_lang;  // null: unset
  const char* settings;       // launcher.ini's text; null: no file
  const char* code;
};

// An unknown environment value counts as none: "fr" falls through to the file, where the first of
// two language lines wins and gives zh-Hans.
const StartCase kStartCases[] = {
    {"test code from the environment", "xx", "language=ko\n", "xx"},
    {"environment normalised", " KO_kr.UTF-8 ", nullptr, "ko"},
    {"settings key in capitals, spaces around =", nullptr, "# saved\nLANGUAGE = ko\n", "ko"},
    {"empty environment value", "", "display=windowed\r\nlanguage=pt\r\n", "pt-BR"},
    {"unknown environment value", "fr", "language=zh_CN\nlanguage=ko\n", "zh-Hans"},
    {"unknown saved value", nullptr, "language=klingon\n", "en"},
    {"nothing at all", nullptr, nullptr, "en"},
};

// The code Current works out on its first call, in this process.
std::string CheckStartingCode(const StartCase& c) {
  TempDir dir;
  ScopedEnv env;
  // Points the settings at the temporary folder, so a launcher.ini of the user running the test
  // has no influence.
  env.Set("UMBRAVEL_LAUNCHER_CONFIG", dir / "launcher.ini");
  // The null case removes the variable explicitly, as the test may inherit one from its
  // surroundings.
  if (c.umbravel_lang) env.Set("UMBRAVEL_LANG", c.umbravel_lang);
  else env.Unset("UMBRAVEL_LANG");
  if (c.settings) WriteText(dir / "launcher.ini", c.settings);
  const std::string& code = Lang::Current();
  if (code == c.code) return "";
  return std::string(c.why) + ": got \"" + code + "\", expected \"" + c.code + "\"";
}

TEST(Current, FirstCallUsesTheEnvironmentThenTheSettingsFile) {
  for (const StartCase& c : kStartCases) EXPECT_IN_FRESH_PROCESS(CheckStartingCode(c));
}

// Once known, the code does not follow later changes to the environment.
std::string CheckWorkedOutOnce() {
  ScopedEnv env;
  env.Set("UMBRAVEL_LANG", "ko");
  const std::string& first = Lang::Current();
  env.Set("UMBRAVEL_LANG", "pt");
  const std::string& second = Lang::Current();
  // The same address shows that the stored code was returned, and "ko" that the second value was
  // not taken up.
  if (&first != &second || second != "ko") return "the code changed to " + second;
  return "";
}

TEST(Current, IsWorkedOutOnce) { EXPECT_IN_FRESH_PROCESS(CheckWorkedOutOnce()); }

TEST_F(LangTest, SetCurrentNormalisesAndKeepsEarlierCodesAlive) {
  const struct {
    const char* given;
    const char* code;
  } cases[] = {
      {"ko", "ko"}, {"pt_BR.UTF-8", "pt-BR"}, {"zh-TW", "zh-Hans"}, {"xx-cjk", "xx-cjk"},
      {"fr", "en"}, {"", "en"},
  };
  Lang::SetCurrent("ko");
  // A reference, not a copy: it must still read "ko" after the loop has set six other codes in
  // turn.
  const std::string& earlier = Lang::Current();
  for (const auto& c : cases) {
    Lang::SetCurrent(c.given);
    EXPECT_EQ(Lang::Current(), c.code) << "given: \"" << c.given << "\"";
  }
  EXPECT_EQ(earlier, "ko");  // AddressSanitizer would stop here had it been freed
}

}  // namespace
