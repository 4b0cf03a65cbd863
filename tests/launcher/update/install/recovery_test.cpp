#include "launcher/update/install/recovery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/install/transaction_support.h"
#include "tests/support/game_tree.h"

namespace {

using testing_support::GameFolder;
using testing_support::ReadText;

// The state a commit leaves when its process dies after three changes: a.txt replaced (the old
// one in the backup), gone.txt deleted (in the backup), fresh.txt new, and no "COMMITTED".
void InterruptedCommit(const GameFolder& game, bool committed, int32_t target) {
  const std::string work = update::WorkDir(game.path());
  game.Put("a.txt", "new a");
  game.Put("fresh.txt", "fresh");
  game.Put("VERSION", "3\n");
  testing_support::WriteText(work + "/backup/a.txt", "old a");
  testing_support::WriteText(work + "/backup/sub/gone.txt", "gone");
  testing_support::WriteText(work + "/stage/later.txt", "not yet moved");
  update::Journal journal{target, false,
                          {{'R', "a.txt"}, {'R', "fresh.txt"}, {'D', "sub/gone.txt"}, {'R', "later.txt"}}};
  testing_support::WriteText(update::JournalPath(game.path()),
                             update::JournalText(journal) + (committed ? "COMMITTED\n" : ""));
}

TEST(Recover, UndoesAJournalWithoutCommitted) {
  GameFolder game;
  InterruptedCommit(game, false, 4);
  EXPECT_EQ(update::Recover(game.path()), "undid an interrupted update");
  GameFolder want;
  want.Put("a.txt", "old a");
  want.Put("sub/gone.txt", "gone");
  want.Put("VERSION", "3\n");
  EXPECT_EQ(testing_support::FirstDifference(testing_support::Snapshot(game.path()),
                                             testing_support::Snapshot(want.path())), "");
  EXPECT_TRUE(std::filesystem::is_empty(update::WorkDir(game.path())));
  EXPECT_EQ(update::Recover(game.path()), "");
}

// When the journal outlives an undo (a crash, or a journal that cannot be removed), the next
// Recover undoes again: it must not take a restored file for a new one.
TEST(Recover, UndoingTwiceLosesNothing) {
  GameFolder game;
  update::ScopedSystemCalls sys;
  InterruptedCommit(game, false, 4);
  const std::string journal = update::JournalPath(game.path());
  sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
    return call == update::DiskCall::kRemove && path == journal ? EACCES : 0;
  };
  EXPECT_EQ(update::Recover(game.path()), "undid an interrupted update");
  ASSERT_TRUE(update::PathExists(journal));
  EXPECT_TRUE(update::PathExists(update::StageDir(game.path())));  // kept while the journal is
  sys.hooks().disk = nullptr;
  EXPECT_EQ(update::Recover(game.path()), "undid an interrupted update");
  EXPECT_EQ(ReadText(game / "a.txt"), "old a");
  EXPECT_EQ(ReadText(game / "sub/gone.txt"), "gone");
  EXPECT_FALSE(update::PathExists(game / "fresh.txt"));
  EXPECT_FALSE(update::PathExists(journal));
}

TEST(Recover, FinishesACommittedJournal) {
  GameFolder game;
  InterruptedCommit(game, true, 7);
  EXPECT_EQ(update::Recover(game.path()), "finished the update to version 7");
  EXPECT_EQ(ReadText(game / "VERSION"), "7\n");
  EXPECT_EQ(ReadText(game / "a.txt"), "new a");
  EXPECT_FALSE(update::PathExists(update::BackupDir(game.path())));
  EXPECT_FALSE(update::PathExists(update::JournalPath(game.path())));
}

TEST(Recover, FinishesACommittedRepairWithoutTouchingTheVersion) {
  GameFolder game;
  InterruptedCommit(game, true, -1);
  EXPECT_EQ(update::Recover(game.path()), "finished an interrupted repair");
  EXPECT_EQ(ReadText(game / "VERSION"), "3\n");
  EXPECT_FALSE(update::PathExists(update::StageDir(game.path())));
}

TEST(Recover, IgnoresAJournalWhoseFirstLineDiffersAndCleansTheStage) {
  const std::string headers[] = {"UB-UPDATE-JOURNAL 1\r", "UB-UPDATE-JOURNAL 2", "ub-update-journal 1", ""};
  for (const std::string& header : headers) {
    GameFolder game;
    game.Put("a.txt", "untouched");
    testing_support::WriteText(update::StageDir(game.path()) + "/a.txt", "staged");
    testing_support::WriteText(update::JournalPath(game.path()), header + "\ntarget 4\nR\ta.txt\n");
    EXPECT_EQ(update::Recover(game.path()), "") << header;
    EXPECT_EQ(ReadText(game / "a.txt"), "untouched") << header;
    EXPECT_FALSE(update::PathExists(update::StageDir(game.path()))) << header;
  }
}

TEST(Recover, ABackupThatCannotGoBackStaysForTheNextRecover) {
  GameFolder game;
  update::ScopedSystemCalls sys;
  sys.hooks().sleep = [](int) {};
  InterruptedCommit(game, false, 4);
  const std::string stuck = update::BackupDir(game.path()) + "/a.txt";
  sys.hooks().disk = testing_support::InUse([&](const std::string& from) { return from == stuck; });
  EXPECT_EQ(update::Recover(game.path()),
            "could not undo an interrupted update yet (a file is in use); it will be tried again");
  EXPECT_EQ(ReadText(stuck), "old a");
  EXPECT_TRUE(update::UndoPending(game.path()));
  // Meanwhile no new install may touch the work folder.
  update::Transaction transaction(game.path());
  std::string error;
  EXPECT_FALSE(transaction.Commit(5, error));
  EXPECT_EQ(error, "an interrupted update could not be undone yet");
  transaction.Abandon();
  EXPECT_EQ(ReadText(stuck), "old a");
  // The program that held the file let go.
  sys.hooks().disk = nullptr;
  EXPECT_EQ(update::Recover(game.path()), "undid an interrupted update");
  EXPECT_EQ(ReadText(game / "a.txt"), "old a");
  EXPECT_EQ(ReadText(game / "sub/gone.txt"), "gone");
  EXPECT_FALSE(update::PathExists(game / "fresh.txt"));
  EXPECT_FALSE(update::UndoPending(game.path()));
}

// Until the moves back are on the disk, the journal that can repeat them stays: a disk that
// refuses the flush leaves the undo to the next Recover.
TEST(Recover, AnUndoThatCannotBeFlushedKeepsItsJournal) {
  GameFolder game;
  InterruptedCommit(game, false, 4);
  update::ScopedSystemCalls sys({.disk = [](update::DiskCall call, const std::string&) {
    return call == update::DiskCall::kSyncFolder ? EIO : 0;
  }});
  EXPECT_EQ(update::Recover(game.path()),
            "could not undo an interrupted update yet (a file is in use); it will be tried again");
  // The new files left first; until that is on the disk, the previous ones stay in the backup.
  EXPECT_EQ(ReadText(update::BackupDir(game.path()) + "/a.txt"), "old a");
  EXPECT_EQ(ReadText(update::StageDir(game.path()) + "/a.txt"), "new a");
  EXPECT_TRUE(update::UndoPending(game.path()));
  sys.hooks().disk = nullptr;
  EXPECT_EQ(update::Recover(game.path()), "undid an interrupted update");
  EXPECT_EQ(ReadText(game / "a.txt"), "old a");
  EXPECT_EQ(ReadText(game / "sub/gone.txt"), "gone");
  EXPECT_FALSE(update::PathExists(game / "fresh.txt"));
}

TEST(Recover, NothingToDoIsAnEmptyLine) {
  GameFolder game;
  EXPECT_EQ(update::Recover(game.path()), "");
  testing_support::WriteText(update::BackupDir(game.path()) + "/x", "stale");
  EXPECT_EQ(update::Recover(game.path()), "");
  EXPECT_FALSE(update::PathExists(update::BackupDir(game.path())));
}

}  // namespace
