// The verify command's model of an install, against what the launcher's transaction does:
// later archives override earlier ones, and the commit fails where a folder or a file is in the
// way.
#include "tools/publish/install_model.h"

#include <gtest/gtest.h>

namespace {

using publish::ArchiveContents;
using publish::FileState;
using publish::FileTree;

// Only the file name is filled in, because the catalogues in these tests are keyed by it.
update::Archive A(const std::string& file) {
  update::Archive archive;
  archive.file = file;
  return archive;
}

// The two states differ in size, hash and execute bit, so the trees below show which side a file
// came from.
const FileState kOld{3, "o", false};
const FileState kNew{4, "n", true};

TEST(InstallModelTest, ArchivesApplyInOrderAsOneInstall) {
  const publish::Catalogue catalogue = {
      {"one.zip", ArchiveContents{{"gone.txt"}, {{"a.txt", kNew}, {"b.txt", kNew}}}},
      {"two.zip", ArchiveContents{{"b.txt"}, {{"gone.txt", kNew}}}}};
  FileTree result;
  std::string error;
  ASSERT_TRUE(publish::ModelInstall({{"a.txt", kOld}, {"keep.txt", kOld}},
                                    {A("one.zip"), A("two.zip")}, catalogue, result, error));
  EXPECT_EQ(result, (FileTree{{"a.txt", kNew}, {"gone.txt", kNew}, {"keep.txt", kOld}}));
}

// Deletions take effect before writes, but deleting the last file of a folder does not remove the
// folder: with x/y deleted, x is still a folder and cannot become a file. Naming the folder itself
// as a deletion fails too.
TEST(InstallModelTest, TheCommitFailsWhereSomethingIsInTheWay) {
  const struct {
    FileTree start;
    ArchiveContents archive;
    std::string error;
  } cases[] = {
      {{{"x/y", kOld}}, {{"x/y"}, {{"x", kNew}}}, "a folder is in the way of x"},
      {{{"x/y", kOld}}, {{"x"}, {}}, "a folder is in the way of x"},
      {{{"x", kOld}}, {{}, {{"x/y", kNew}}}, "the file x is in the way of x/y"},
      {{{"x", kOld}}, {{"x"}, {{"x/y", kNew}}}, ""},  // the file goes first: this installs
  };
  for (const auto& c : cases) {
    FileTree result;
    std::string error;
    const bool installed =
        publish::ModelInstall(c.start, {A("a.zip")}, {{"a.zip", c.archive}}, result, error);
    // An empty expected message doubles as the mark of a case that installs.
    EXPECT_EQ(installed, c.error.empty()) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(InstallModelTest, AnArchiveOutsideTheCatalogueStopsWithoutAReason) {
  FileTree result;
  // The old text must be cleared, so that a caller can tell this stop from one that has a message.
  std::string error = "stale";
  EXPECT_FALSE(publish::ModelInstall({}, {A("unread.zip")}, {}, result, error));
  EXPECT_EQ(error, "");
}

TEST(InstallModelTest, DifferencesAreNamedUpToTheLimit) {
  const FileTree want = {{"a", kOld}, {"b", kOld}, {"c", kOld}, {"d", kNew}};
  const FileTree got = {{"b", kNew}, {"c", FileState{3, "o", true}}, {"d", kOld}, {"e", kOld}};
  // Each path gets one line, in path order. Both b and d differ in bytes and in mode, and only the
  // bytes are reported; c has equal bytes, so its mode is named.
  EXPECT_EQ(publish::Differences(got, want, 10),
            (std::vector<std::string>{"missing a", "other bytes of b", "c is executable",
                                      "other bytes of d", "extra e"}));
  EXPECT_EQ(publish::Differences(got, want, 2).size(), 2u);
}

}  // namespace
