/*
 * Runs the translation check over a temporary source tree and compares its result code and its
 * report lines with the expected ones. The fixture writes two keys, each test writes translation
 * rows or changes the options, and Run() leaves the report in lines_ for the test to read. Wording
 * and order are both compared: problems come first, then the number of English keys, then a
 * summary for each language. The last tests call the command line parser by itself, without any
 * files.
 */
#include "tools/lang_check/checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/hash8.h"
#include "lang/lang.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadText;
using testing_support::WriteText;
using namespace std::string_literals;

// Ends each line with a line feed, so one comparison covers the whole report: an extra, lost or
// reordered line makes the texts differ.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A source tree with two keys and a translations folder; each test writes the languages.
class RunTest : public ::testing::Test {
 protected:
  // One key is a plain lookup and the other a format, so "left" also lets a test break the %s that
  // its translation has to keep.
  void SetUp() override {
    WriteText(dir_ / "src/window.cpp",
              "auto a = Lang::Get(\"launcher.Launcher.play\", \"Play\");\n"
              "auto b = Lang::TFmt(\"launcher.Launcher.left\", \"%s left\");\n");
    // The folder is made but left empty. Without it Run() would give kBadUsage before it came to
    // any language.
    std::filesystem::create_directories(dir_ / "translations");
    options_.sources = {dir_ / "src"};
    options_.translations = dir_ / "translations";
    options_.languages = {"ko"};
  }
  // Lang's state is shared by the whole process, so it is emptied here to keep one test's
  // translations out of the next.
  void TearDown() override { Lang::Clear(); }

  // A row is the key, the translation and the hash of the English, with tabs between them; the
  // caller ends each row with a line feed.
  void WriteKo(const std::string& rows) { WriteText(dir_ / "translations/ko/launcher.tsv", rows); }

  // Empties lines_ first, so a test that runs the check twice sees just the second report.
  int Run() {
    lines_.clear();
    return lang_check::Run(options_, lines_);
  }

  testing_support::TempDir dir_;
  lang_check::Options options_;
  std::vector<std::string> lines_;
};

TEST_F(RunTest, PassesWithWarningsOnly) {
  // The sources never use "old", which costs a warning and not the pass. Its made-up hash draws no
  // second warning, and it is left out of the "2 of 2".
  WriteKo("launcher.Launcher.play\t게임 시작\t" + Lang::Hash8("Play") + "\n" +
          "launcher.Launcher.left\t%s 남음\t" + Lang::Hash8("%s left") + "\n" +
          "launcher.Launcher.old\t예전\t12345678\n");
  EXPECT_EQ(Run(), lang_check::kPassed);
  EXPECT_EQ(Joined(lines_),
            "ko: launcher.Launcher.old: warning: not used in the sources\n"
            "en: 2 keys in the sources\n"
            "ko: 2 of 2 keys translated, 0 errors, 1 warnings\n");
}

TEST_F(RunTest, FailsOnAMissingKeyOrAMismatchedConversion) {
  // A row with %d for %s still counts as translated, hence "1 of 2" beside two errors: one for the
  // conversion, one for the key without a row. "left" is reported before "play" because the report
  // goes by key, not by place in the source.
  WriteKo("launcher.Launcher.left\t%d 남음\t" + Lang::Hash8("%s left") + "\n");
  EXPECT_EQ(Run(), lang_check::kFailed);
  EXPECT_EQ(Joined(lines_),
            "ko: launcher.Launcher.left: printf conversions differ: English %s, translation %d\n"
            "ko: launcher.Launcher.play: missing translation of \"Play\"\n"
            "en: 2 keys in the sources\n"
            "ko: 1 of 2 keys translated, 2 errors, 0 warnings\n");
}

// A NUL byte hides in most editors; the launcher refuses the row, and the check says where.
TEST_F(RunTest, RowsHoldingANulByteAreNamedAndFailTheCheck) {
  // The s suffix makes these literals std::strings of their full length. As plain character
  // pointers they would end at the \0, and the rows would be cut short instead of holding the
  // byte.
  WriteKo("launcher.Launcher.play\t\0게임 시작\t"s + Lang::Hash8("Play") + "\n" +
          "launcher.Launcher.left\t%s 남\0음\t"s + Lang::Hash8("%s left") + "\n");
  EXPECT_EQ(Run(), lang_check::kFailed);
  const std::string file = dir_ / "translations/ko/launcher.tsv";
  // The report goes by key, so row 2 ("left") is named before row 1 ("play"). A refused row counts
  // as no translation, which gives "0 of 2".
  EXPECT_EQ(Joined(lines_),
            "ko: launcher.Launcher.left: missing translation (the row at " + file +
                ":2 was refused: it holds a NUL byte) of \"%s left\"\n"
                "ko: launcher.Launcher.play: missing translation (the row at " + file +
                ":1 was refused: it holds a NUL byte) of \"Play\"\n"
                "en: 2 keys in the sources\n"
                "ko: 0 of 2 keys translated, 2 errors, 0 warnings\n");
}

// SetUp makes no ko folder. The first line speaks for both keys at once, so a new language does
// not begin with one line per key.
TEST_F(RunTest, ALanguageWithoutFilesIsOneError) {
  EXPECT_EQ(Run(), lang_check::kFailed);
  EXPECT_EQ(lines_.front(), "ko: " + (dir_ / "translations/ko") +
                                ": no translation files: all 2 keys are untranslated");
}

TEST_F(RunTest, ByDefaultChecksTheOfferedLanguagesAndWarnsAboutFoldersNeverLoaded) {
  // With no languages named, the check takes the launcher's own list. The summaries follow that
  // list's order, not the alphabet: zh-Hans comes before pt-BR.
  options_.languages.clear();
  for (const char* code : {"ko", "zh-Hans", "pt-BR"}) {
    // The translations are as short as they can be: "x" will do for a plain text, while "left"
    // needs its %s to match the English conversion.
    WriteText(dir_ / ("translations/" + std::string(code) + "/launcher.tsv"),
              "launcher.Launcher.play\tx\t" + Lang::Hash8("Play") +
                  "\nlauncher.Launcher.left\t%s\t" + Lang::Hash8("%s left") + "\n");
  }
  // This file lacks the second key, yet the run passes: a folder that is never loaded gets one
  // warning and its keys are not checked.
  WriteText(dir_ / "translations/fr/launcher.tsv", "launcher.Launcher.play\tJouer\n");
  EXPECT_EQ(Run(), lang_check::kPassed);
  EXPECT_EQ(Joined(lines_), "fr: " + (dir_ / "translations/fr") +
                                ": warning: never loaded: the launcher has no translations for "
                                "this code\n"
                                "en: 2 keys in the sources\n"
                                "ko: 2 of 2 keys translated, 0 errors, 0 warnings\n"
                                "zh-Hans: 2 of 2 keys translated, 0 errors, 0 warnings\n"
                                "pt-BR: 2 of 2 keys translated, 0 errors, 0 warnings\n");
}

TEST_F(RunTest, FillHashesWritesTheMissingOnesAndLeavesStaleOnes) {
  // The first row has no hash and the second a wrong one. Just the first is filled in; writing
  // over the second would silence the warning that its English has changed.
  WriteKo(
      "# 한국어\nlauncher.Launcher.play\t게임 시작\nlauncher.Launcher.left\t%s 남음\t0badc0de\n");
  options_.fill_hashes = true;
  EXPECT_EQ(Run(), lang_check::kPassed);
  EXPECT_EQ(lines_.front(), (dir_ / "translations/ko/launcher.tsv") + ": 1 source hashes written");
  EXPECT_EQ(ReadText(dir_ / "translations/ko/launcher.tsv"),
            "# 한국어\nlauncher.Launcher.play\t게임 시작\t" + Lang::Hash8("Play") +
                "\nlauncher.Launcher.left\t%s 남음\t0badc0de\n");
  EXPECT_NE(Joined(lines_).find("ko: launcher.Launcher.left: warning: stale"), std::string::npos);
}

TEST_F(RunTest, WritesATemplateInsteadOfChecking) {
  // With a template code set, the template itself comes out through lines_, and the run passes
  // although "left" has no translation.
  options_.template_code = "ko";
  WriteKo("launcher.Launcher.play\t게임 시작\t" + Lang::Hash8("Play") + "\n");
  EXPECT_EQ(Run(), lang_check::kPassed);
  const std::string text = Joined(lines_);
  // Each row has its English above it as a comment. The two tabs in a row are the empty
  // translation column, with the hash already in place after it.
  EXPECT_NE(text.find("# %s left\nlauncher.Launcher.left\t\t" + Lang::Hash8("%s left") + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("# Play\nlauncher.Launcher.play\t게임 시작\t" + Lang::Hash8("Play") + "\n"),
            std::string::npos)
      << text;
}

TEST_F(RunTest, TwoEnglishTextsForOneKeyFailTheCheck) {
  WriteText(dir_ / "src/other.cpp", "Lang::Get(\"launcher.Launcher.play\", \"Play!\");\n");
  // Both keys have a translation, so the failure comes from the two English texts and not from an
  // untranslated key.
  WriteKo("launcher.Launcher.play\t게임 시작\t" + Lang::Hash8("Play") + "\n" +
          "launcher.Launcher.left\t%s 남음\t" + Lang::Hash8("%s left") + "\n");
  EXPECT_EQ(Run(), lang_check::kFailed);
  // Files are read in path order, so other.cpp holds the first use.
  EXPECT_EQ(lines_.front(), "en: launcher.Launcher.play: two English texts: \"Play!\" at " +
                                (dir_ / "src/other.cpp") + ":1 and \"Play\" at " +
                                (dir_ / "src/window.cpp") + ":1");
}

TEST_F(RunTest, UnreadablePathsAreBadUsage) {
  options_.sources = {dir_ / "missing"};
  EXPECT_EQ(Run(), lang_check::kBadUsage);
  // The whole report is compared, which also shows that no counts or summaries follow a bad path.
  EXPECT_EQ(lines_, std::vector<std::string>{"umbravel-lang-check: no such folder or file: " +
                                             (dir_ / "missing")});
  // The sources are made good again, so the translations folder is the one path left to complain
  // about.
  options_.sources = {dir_ / "src"};
  options_.translations = dir_ / "none";
  EXPECT_EQ(Run(), lang_check::kBadUsage);
  EXPECT_EQ(lines_,
            std::vector<std::string>{"umbravel-lang-check: no such folder: " + (dir_ / "none")});
}

TEST(ParseOptions, ReadsListsValuesAndFlags) {
  lang_check::Options o;
  std::string error;
  // --sources and --languages take words up to the next option, so "launcher" and "lang" are both
  // sources. --translations takes a single value.
  ASSERT_TRUE(lang_check::ParseOptions({"--sources", "launcher", "lang", "--translations", "t",
                                        "--fill-hashes", "--languages", "ko", "pt-BR"},
                                       o, error))
      << error;
  EXPECT_EQ(o.sources, (std::vector<std::string>{"launcher", "lang"}));
  EXPECT_EQ(o.translations, "t");
  EXPECT_EQ(o.languages, (std::vector<std::string>{"ko", "pt-BR"}));
  EXPECT_TRUE(o.fill_hashes);
  EXPECT_TRUE(o.template_code.empty());
}

TEST(ParseOptions, RefusesWhatItCannotUse) {
  // An option is never taken as a value: in "--translations --fill-hashes" the value counts as
  // absent. In "--translations t extra" the one value is used up by "t", so "extra" is left over
  // and refused.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "--sources needs at least one folder"},
      {{"--sources", "src"}, "--translations is required"},
      {{"--sources", "src", "--translations"}, "--translations needs a value"},
      {{"--sources", "src", "--translations", "--fill-hashes"}, "--translations needs a value"},
      {{"--sources", "src", "--translations", "t", "extra"}, "unexpected argument 'extra'"},
      {{"--sources", "src", "--translations", "t", "--force"}, "unknown option --force"},
      {{"stray", "--sources", "src"}, "unexpected argument 'stray'"},
  };
  for (const auto& c : cases) {
    // Fresh options for each case, so values read before one refusal cannot make the next case
    // pass.
    lang_check::Options o;
    std::string error;
    EXPECT_FALSE(lang_check::ParseOptions(c.args, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  lang_check::Options o;
  std::string error;
  EXPECT_TRUE(lang_check::ParseOptions({"--sources", "src", "--write-template", "ko"}, o, error))
      << "a template needs no translations folder";
  // --sources has no folder here, which is refused elsewhere, but a request for help is accepted
  // whatever else is incomplete.
  EXPECT_TRUE(lang_check::ParseOptions({"--sources", "--help"}, o, error));
  EXPECT_TRUE(o.help);
}

}  // namespace
