/*
 * Runs real moves and folder removals in temporary folders and checks both the files on the disk
 * and the text left in `detail`. Where a test needs a failure or a wait, ScopedSystemCalls gives
 * it hooks: the disk hook returns an errno value to fail a call or 0 to let it go on, and the
 * sleep hook stands in for real pauses. Hooks are set before the move is called. Pruning needs no
 * hooks: small trees are built, pruned, and compared with what must remain and what must be gone.
 */
#include "launcher/update/install/move_patiently.h"

#include <gtest/gtest.h>

#include <cerrno>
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
  // The pause doubles from 50 ms. Eight attempts have seven pauses between them and none after the
  // last, so a file that stays busy costs 6350 ms before the move is given up.
  EXPECT_EQ(pauses, (std::vector<int>{50, 100, 200, 400, 800, 1600, 3200}));
  EXPECT_EQ(detail,
            "it is in use by another program (the game, or a virus scanner checking it); close "
            "the game and press Retry (Device or resource busy)");
  EXPECT_EQ(testing_support::ReadText(dir / "busy.txt"), "x");
}

// Only a busy file is said to be in use; a disk or folder that refuses the move is named by the
// system's own words (a player told to close the game would look for a program that is not there).
TEST(MovePatiently, SaysInUseOnlyForABusyFile) {
  struct Case {
    int failure;
    std::string detail;
  };
  const std::string in_use =
      "it is in use by another program (the game, or a virus scanner checking it); close the "
      "game and press Retry (";
  const Case cases[] = {
      {EBUSY, in_use + "Device or resource busy)"},
      {ETXTBSY, in_use + "Text file busy)"},
      {EIO, "Input/output error"},
      {EROFS, "Read-only file system"},
      {EACCES, "Permission denied"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    update::ScopedSystemCalls sys;
    // Without this the two busy cases would wait out the real pauses.
    sys.hooks().sleep = [](int) {};
    sys.hooks().disk = [&](update::DiskCall call, const std::string&) {
      // Every rename fails and every other call goes on, so the text in `detail` can come only
      // from the refused rename.
      return call == update::DiskCall::kRename ? c.failure : 0;
    };
    testing_support::WriteText(dir / "from.txt", "x");
    std::string detail;
    EXPECT_FALSE(update::MovePatiently(dir / "from.txt", dir / "to.txt", &detail)) << c.failure;
    EXPECT_EQ(detail, c.detail) << c.failure;
  }
}

TEST(MovePatiently, GivesUpAtOnceWhenTheSourceIsGone) {
  TempDir dir;
  update::ScopedSystemCalls sys;
  int pauses = 0;
  sys.hooks().sleep = [&](int) { ++pauses; };
  std::string detail;
  EXPECT_FALSE(update::MovePatiently(dir / "missing", dir / "to", &detail));
  // Waiting cannot bring back a missing source, so no retry is made.
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(detail, "No such file or directory");
  // A null `detail` is allowed; the caller then learns only that the move failed.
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
  // Pruning climbs from `start` as long as it meets empty folders, and does not descend. With
  // a/keep.txt present, a/b/c and then a/b go but a stays; starting at a while it holds a/b
  // removes nothing.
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
    // The first case empties the game folder completely, yet the climb stops below it.
    EXPECT_TRUE(update::IsFolder(game)) << c.start;
  }
}

}  // namespace
