// Reading the game folder a publisher hands over: every file in the launcher's order with its
// size, digest and executable bit; the launcher's own files left out; empty folders ignored.
#include "tools/publish/game_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launcher/update/feed/sha256.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteText;

TEST(GameTreeTest, FilesComeInByteOrderWithSizeDigestAndMode) {
  TempDir dir;
  WriteText(dir / "b.txt", "bee\n");
  WriteText(dir / "B/z.txt", "zed\n");
  WriteText(dir / "a/run", "#!/bin/sh\n");
  chmod((dir / "a/run").c_str(), 0700);
  WriteText(dir / "VERSION", "4\n");
  WriteText(dir / "launcher.log", "log\n");
  WriteText(dir / "a/VERSION", "not the launcher's\n");
  std::filesystem::create_directories(dir / "empty/folder");
  publish::GameTree tree;
  std::string error;
  ASSERT_TRUE(publish::ScanGameTree(dir.path(), tree, error)) << error;
  std::vector<std::string> paths;
  for (const publish::TreeFile& file : tree.files) paths.push_back(file.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"B/z.txt", "a/VERSION", "a/run", "b.txt"}));
  EXPECT_EQ(tree.left_out, (std::vector<std::string>{"VERSION", "launcher.log"}));
  const publish::TreeFile& run = tree.files[2];
  EXPECT_TRUE(run.executable);
  EXPECT_FALSE(tree.files[3].executable);
  EXPECT_EQ(run.size, 10u);
  EXPECT_EQ(run.sha256, update::Sha256Hex("#!/bin/sh\n"));
  EXPECT_EQ(run.source, dir / "a/run");
}

TEST(GameTreeTest, SomethingThatIsNotAFileIsRefused) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  publish::GameTree tree;
  std::string error;
  EXPECT_FALSE(publish::ScanGameTree(dir.path(), tree, error));
  EXPECT_EQ(error, "the game folder holds something that is neither a file nor a folder: pipe");
}

// A folder the launcher has run in: its work folder is left out like its own files, and so is
// update.ini, which the package or the app bundle brings, unless the publisher asks for it.
TEST(GameTreeTest, TheLaunchersWorkFolderAndUpdateIniAreLeftOut) {
  TempDir dir;
  WriteText(dir / "Data/a.txt", "a\n");
  WriteText(dir / ".updater/downloads/patch-2.zip", "zip");
  WriteText(dir / ".updater/issued", "100\n");
  WriteText(dir / "update.ini", "url=https://updates.example\n");
  WriteText(dir / "Data/update.ini", "not the launcher's\n");
  for (const bool include : {false, true}) {
    publish::GameTree tree;
    std::string error;
    ASSERT_TRUE(publish::ScanGameTree(dir.path(), tree, error, include)) << error;
    std::vector<std::string> paths;
    for (const publish::TreeFile& file : tree.files) paths.push_back(file.path);
    if (include) {
      EXPECT_EQ(paths, (std::vector<std::string>{"Data/a.txt", "Data/update.ini", "update.ini"}));
      EXPECT_EQ(tree.left_out, (std::vector<std::string>{".updater/"}));
    } else {
      EXPECT_EQ(paths, (std::vector<std::string>{"Data/a.txt", "Data/update.ini"}));
      EXPECT_EQ(tree.left_out, (std::vector<std::string>{".updater/", "update.ini"}));
    }
  }
}

}  // namespace
