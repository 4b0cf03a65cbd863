#include "launcher/update/install/move_patiently.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/install/transaction_support.h"

namespace {

using testing_support::TempDir;

TEST(MovePatiently, MovesIntoFoldersItCreates) {
  TempDir dir;
  testing_support::WriteText(dir / "from.txt", "x");
  std::string detail;
  EXPECT_TRUE(update::MovePatiently(dir / "from.txt", dir / "a/b/to.txt", &detail));
  EXPECT_EQ(testing_support::ReadText(dir / "a/b/to.txt"), "x");
  EXPECT_TRUE(detail.empty());
}

TEST(MovePatiently, TriesEightTimesWithGrowingPauses) {
  TempDir dir;
  update::ScopedSystemCalls sys;
  testing_support::WriteText(dir / "busy.txt", "x");
  std::vector<int> pauses;
  sys.hooks().sleep = [&](int ms) { pauses.push_back(ms); };
  std::vector<std::string> attempts;
  sys.hooks().disk = testing_support::InUse([&](const std::string& from) {
    attempts.push_back(from);
    return true;
  });
  std::string detail;
  EXPECT_FALSE(update::MovePatiently(dir / "busy.txt", dir / "to.txt", &detail));
  EXPECT_EQ(attempts, std::vector<std::string>(8, dir / "busy.txt"));
  EXPECT_EQ(pauses, (std::vector<int>{50, 100, 200, 400, 800, 1600, 3200}));
  EXPECT_EQ(detail,
            "it is in use by another program (the game, or a virus scanner checking it); close "
            "the game and press Retry (Device or resource busy)");
  EXPECT_EQ(testing_support::ReadText(dir / "busy.txt"), "x");
}

TEST(MovePatiently, GivesUpAtOnceWhenTheSourceIsGone) {
  TempDir dir;
  update::ScopedSystemCalls sys;
  int pauses = 0;
  sys.hooks().sleep = [&](int) { ++pauses; };
  std::string detail;
  EXPECT_FALSE(update::MovePatiently(dir / "missing", dir / "to", &detail));
  EXPECT_EQ(pauses, 0);
  EXPECT_NE(detail.find("(No such file or directory)"), std::string::npos) << detail;
  EXPECT_FALSE(update::MovePatiently(dir / "missing", dir / "to", nullptr));
}

TEST(PruneEmptyFolders, RemovesEmptyFoldersUpToTheGameFolder) {
  struct Case {
    std::vector<std::string> files;    // what the game folder holds first
    std::vector<std::string> folders;  // empty folders made first
    std::string start;                 // where pruning starts
    std::vector<std::string> remain;   // what must still be there
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {{}, {"a/b/c"}, "a/b/c", {}, {"a"}},
      {{"a/keep.txt"}, {"a/b/c"}, "a/b/c", {"a/keep.txt"}, {"a/b"}},
      {{"a/b/c/file"}, {}, "a/b/c", {"a/b/c/file"}, {}},
      {{}, {"a/b"}, "a", {"a/b"}, {}},
      {{"a"}, {}, "a", {"a"}, {}},  // a file, not a folder
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string game = dir / "game";
    std::filesystem::create_directories(game);
    for (const std::string& file : c.files) testing_support::WriteText(game + "/" + file, "x");
    for (const std::string& folder : c.folders) std::filesystem::create_directories(game + "/" + folder);
    update::PruneEmptyFolders(game, game + "/" + c.start);
    for (const std::string& path : c.remain) EXPECT_TRUE(update::PathExists(game + "/" + path)) << c.start << ": " << path;
    for (const std::string& path : c.gone) EXPECT_FALSE(update::PathExists(game + "/" + path)) << c.start << ": " << path;
    EXPECT_TRUE(update::IsFolder(game)) << c.start;
  }
}

}  // namespace
