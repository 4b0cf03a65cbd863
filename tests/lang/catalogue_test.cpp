/*
 * Checks how translation files become the published catalogue: which files are read, how rows are
 * counted, and what a failed or repeated load leaves behind. The tests write real files into a
 * temporary folder, load them, then compare the counters and lookups as text. The catalogue is
 * shared by the whole process, so tests that expect it to be emptied fill it first. The load-once
 * check needs a process in which that call has not yet been made.
 */
#include "lang/catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/lang/lang_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using lang_testing::LangTest;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteText;

// One string lets a single comparison cover all five counters, and a failure prints them together.
std::string Counters(const Lang::LoadStats& s) {
  return "files " + std::to_string(s.files) + ", translations " + std::to_string(s.translations) +
         ", empty " + std::to_string(s.empty) + ", refused " + std::to_string(s.refused) +
         ", duplicates " + std::to_string(s.duplicates);
}

// A missing key gives a visible marker instead of a null pointer, so a failed expectation cannot
// crash the test.
std::string TranslationOf(std::string_view key) {
  const Lang::Entry* entry = Lang::Find(key);
  return entry ? entry->translation : "<none>";
}

TEST_F(LangTest, LoadReadsTsvFilesInNameOrderAndLaterFilesWin) {
  TempDir dir;
  const std::string lang = dir / "Data/Lang";
  // b.tsv is written before a.tsv on purpose: if files were read in the order of their creation,
  // "from a" would win.
  WriteText(lang + "/ko/b.tsv", "shared\tfrom b\nonly_b\tB\n");
  WriteText(lang + "/ko/a.tsv", "\xEF\xBB\xBF# only comments after the mark\nshared\tfrom a\n");
  WriteText(lang + "/ko/c.TSV", "upper\tnot read: the extension is case-sensitive\n");
  WriteText(lang + "/ko/.tsv", "dot\ta name that is only the ending\n");
  WriteText(lang + "/ko/notes.txt", "txt\tnot read\n");
  WriteText(lang + "/ko/sub.tsv/inner.tsv", "inner\tnot read: folders are skipped\n");
  WriteText(dir / "elsewhere/linked.txt", "linked\tthrough a link\n");
  // The link's own name decides, not its target's: d.tsv is read although it leads to a .txt file.
  std::filesystem::create_symlink(dir / "elsewhere/linked.txt", lang + "/ko/d.tsv");
  std::filesystem::create_symlink(dir / "missing", lang + "/ko/e.tsv");  // dangling: not a file

  Lang::LoadStats stats;
  EXPECT_TRUE(Lang::Load(lang, "ko", &stats));
  // The four files are .tsv, a.tsv, b.tsv and d.tsv. Their five rows include "shared" twice, which
  // makes one duplicate and leaves four keys in the catalogue.
  EXPECT_EQ(Counters(stats), "files 4, translations 5, empty 0, refused 0, duplicates 1");
  EXPECT_EQ(TranslationOf("dot"), "a name that is only the ending");
  EXPECT_EQ(TranslationOf("shared"), "from b");
  EXPECT_EQ(TranslationOf("only_b"), "B");
  EXPECT_EQ(TranslationOf("linked"), "through a link");
  EXPECT_EQ(TranslationOf("upper"), "<none>");
  EXPECT_EQ(TranslationOf("txt"), "<none>");
  EXPECT_EQ(TranslationOf("inner"), "<none>");
  EXPECT_EQ(Lang::Size(), 4u);
  EXPECT_EQ(Lang::CurrentCatalogue().code, "ko");
}

TEST_F(LangTest, LoadOfAFolderWithoutFilesPublishesAnEmptyCatalogue) {
  TempDir dir;
  WriteText(dir / "ko/old.tsv", "k\tv\n");
  WriteText(dir / "pt-BR/readme.txt", "k\tv\n");
  std::filesystem::create_directories(dir / "zh-Hans");
  const struct {
    const char* why;
    std::string folder;
  } cases[] = {
      {"missing folder", dir / "nowhere"},
      {"empty folder", dir / "zh-Hans"},
      {"no .tsv files", dir / "pt-BR"},
  };
  for (const auto& c : cases) {
    // Each case starts with one loaded key, so a size of 0 afterwards shows that the failed load
    // replaced the catalogue rather than keeping it.
    ASSERT_TRUE(Lang::Load(dir.path(), "ko"));
    ASSERT_EQ(Lang::Size(), 1u);
    const std::filesystem::path folder(c.folder);
    Lang::LoadStats stats;
    // A value no case could produce: it must be gone afterwards, which shows that Load resets the
    // counters even when it finds nothing.
    stats.files = 99;
    EXPECT_FALSE(Lang::Load(folder.parent_path().string(), folder.filename().string(), &stats)) << c.why;
    EXPECT_EQ(Counters(stats), "files 0, translations 0, empty 0, refused 0, duplicates 0") << c.why;
    EXPECT_EQ(Lang::Size(), 0u) << c.why;
  }
}

TEST_F(LangTest, EnglishAndPseudoLanguagesHaveNoFiles) {
  TempDir dir;
  // Readable files exist for these codes, so the zero counters below mean that they were ignored,
  // not that they were absent.
  for (const char* code : {"en", "xx", "xx-cjk"}) WriteText(dir / code + "/t.tsv", "k\tv\n");
  for (const char* code : {"", "en", "xx", "xx-cjk"}) {
    Lang::LoadStats ignored;
    // Puts one key in place for Load to remove; the previous round left the catalogue empty.
    Lang::ParseInto("k\tv\n", ignored);
    ASSERT_EQ(Lang::Size(), 1u);
    Lang::LoadStats stats;
    stats.translations = 7;
    EXPECT_FALSE(Lang::Load(dir.path(), code, &stats)) << "code: \"" << code << "\"";
    EXPECT_EQ(Counters(stats), "files 0, translations 0, empty 0, refused 0, duplicates 0") << code;
    EXPECT_EQ(Lang::Size(), 0u) << "code: \"" << code << "\"";
    // The empty catalogue still carries the code that was asked for.
    EXPECT_EQ(Lang::CurrentCatalogue().code, code);
  }
}

TEST_F(LangTest, UnreadableFileCountsAndAddsNothing) {
  // Permission bits do not stop root, so the file would be read and the counts would differ.
  if (::geteuid() == 0) GTEST_SKIP() << "root can read a file without permissions";
  TempDir dir;
  WriteText(dir / "ko/a.tsv", "a\tA\n");
  WriteText(dir / "ko/b.tsv", "b\tB\n");
  std::filesystem::permissions(dir / "ko/b.tsv", std::filesystem::perms::none);
  Lang::LoadStats stats;
  EXPECT_TRUE(Lang::Load(dir.path(), "ko", &stats));
  // The unreadable file counts under files, but its row appears in no counter, not even as
  // refused.
  EXPECT_EQ(Counters(stats), "files 2, translations 1, empty 0, refused 0, duplicates 0");
}

TEST_F(LangTest, ReplacedCataloguesStayAlive) {
  TempDir dir;
  WriteText(dir / "ko/a.tsv", "k\tfirst\n");
  ASSERT_TRUE(Lang::Load(dir.path(), "ko"));
  const Lang::Entry* old_entry = Lang::Find("k");
  ASSERT_NE(old_entry, nullptr);
  // Both the entry and its characters are held across a second load and a Clear, as a caller that
  // keeps a looked-up text would do.
  const char* old_text = old_entry->translation.c_str();

  WriteText(dir / "ko/a.tsv", "k\tsecond\n");
  ASSERT_TRUE(Lang::Load(dir.path(), "ko"));
  Lang::Clear();
  // AddressSanitizer would stop here had a replaced catalogue been freed.
  EXPECT_STREQ(old_text, "first");
  EXPECT_EQ(Lang::Find("k"), nullptr);
  EXPECT_EQ(Lang::Size(), 0u);
  EXPECT_EQ(Lang::CurrentCatalogue().code, "");
}

TEST_F(LangTest, ParseIntoAddsToACopyOfTheCurrentCatalogue) {
  TempDir dir;
  WriteText(dir / "ko/a.tsv", "k1\tone\nk2\ttwo\n");
  ASSERT_TRUE(Lang::Load(dir.path(), "ko"));
  // Kept to show at the end that the entry published earlier still has its old text.
  const Lang::Entry* before = Lang::Find("k1");

  Lang::LoadStats stats;
  stats.files = 5;  // untouched by ParseInto; the other counters are added to
  stats.translations = 10;
  Lang::ParseInto("k1\tuno\nk3\ttres\nk4\t\n", stats);
  // k1 and k3 raise translations from 10 to 12. k1 is also a duplicate, because the copied
  // catalogue already had it, and k4 counts as empty without becoming a key.
  EXPECT_EQ(Counters(stats), "files 5, translations 12, empty 1, refused 0, duplicates 1");
  EXPECT_EQ(TranslationOf("k1"), "uno");
  EXPECT_EQ(TranslationOf("k2"), "two");
  EXPECT_EQ(TranslationOf("k3"), "tres");
  EXPECT_EQ(Lang::Size(), 3u);
  EXPECT_EQ(Lang::CurrentCatalogue().code, "ko");
  EXPECT_EQ(before->translation, "one");  // the published catalogue was copied, not changed
}

// The first call loads and logs its summary; later calls neither read the disk nor log again.
std::string CheckLoadCurrentOnce() {
  TempDir game;
  // One row for each counter: k twice gives two translations and a duplicate, a lone lead byte is
  // bad UTF-8 and is refused, and "none" is empty.
  WriteText(game / "Data/Lang/ko/a.tsv", "k\tv\nk\tw\nbad\t\xC3\nnone\t\n");
  ScopedEnv env;
  env.Set("UMBRAVEL_LANG", "ko");
  std::vector<std::string> log;
  // The logger refers to a local vector, so it must be removed before this function returns.
  // Problems are therefore collected in a string instead of returning early.
  Lang::SetLogger([&log](const std::string& line) { log.push_back(line); });
  const Lang::LoadStats& first = Lang::LoadCurrentOnce(game.path());
  // If the second call read the folder again, it would find this key.
  WriteText(game / "Data/Lang/ko/b.tsv", "late\tadded after the first call\n");
  const Lang::LoadStats& second = Lang::LoadCurrentOnce(game.path());
  std::string problems;
  if (Counters(first) != "files 1, translations 2, empty 1, refused 1, duplicates 1") {
    problems += "first counters: " + Counters(first) + "\n";
  }
  // Comparing addresses shows that both calls return the same stored counters, not equal copies.
  if (&first != &second) problems += "the second call returned other counters\n";
  if (Lang::Find("late") != nullptr) problems += "the second call read the files again\n";
  // The refused row is logged while the file is parsed, so it comes before the summary.
  const std::vector<std::string> expected = {
      "lang: row refused (name token or bad UTF-8): bad",
      "lang: ko, 1 files, 2 translations (1 empty, 1 refused, 1 duplicate keys)"};
  if (log != expected) {
    problems += "log:";
    for (const std::string& line : log) problems += "\n  " + line;
  }
  Lang::SetLogger({});
  return problems;
}

TEST(LoadCurrentOnce, LoadsOnlyOnTheFirstCall) { EXPECT_IN_FRESH_PROCESS(CheckLoadCurrentOnce()); }

}  // namespace
