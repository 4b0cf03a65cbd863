/*
 * Stages archives in a work folder inside a temporary game folder, commits them, and compares the
 * game folder with what it should hold. Staging fills both the stage and a map of changes; Commit
 * turns the map into journal entries, moves old files to the backup and staged ones into their
 * places, then cleans up. Disk hooks make one chosen call fail. Before the journal says
 * "COMMITTED" such a failure must bring back the earlier state; after it, the new files stay and
 * Recover completes the update.
 */
#include "launcher/update/install/transaction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/install/transaction_support.h"
#include "tests/support/game_tree.h"

namespace {

using testing_support::GameFolder;
using testing_support::ReadText;
using update::JournalChange;

bool Exists(const std::string& path) { return update::PathExists(path); }

TEST(TransactionStage, AFileTheArchiveBothDeletesAndHoldsIsInstalled) {
  GameFolder game;
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.Stage(game.Archive("p.zip", {{"old.txt", "new"}}, {"old.txt", "gone.txt"}), error))
      << error;
  // In this map true is a file to install and false one to delete. old.txt is on the deletion list
  // and in the archive too, and the archive's copy wins whatever the list says.
  const std::map<std::string, bool> want = {{"gone.txt", false}, {"old.txt", true}};
  EXPECT_EQ(transaction.changes(), want);
  EXPECT_EQ(ReadText(update::StageDir(game.path()) + "/old.txt"), "new");
}

TEST(TransactionStage, ALaterArchiveDeletesWhatAnEarlierOneStaged) {
  GameFolder game;
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.Stage(game.Archive("1.zip", {{"a/x.txt", "x"}, {"b.txt", "b"}}), error)) << error;
  // Carriage returns and empty lines in the list are allowed.
  ASSERT_TRUE(transaction.Stage(game.Archive("2.zip", {{"c.txt", "c"}}, {"a/x.txt\r", ""}), error)) << error;
  const std::map<std::string, bool> want = {{"a/x.txt", false}, {"b.txt", true}, {"c.txt", true}};
  EXPECT_EQ(transaction.changes(), want);
  // The deletion also takes back the copy staged from the first archive. StagedBytes therefore
  // counts only b.txt and c.txt, one byte each.
  EXPECT_FALSE(Exists(update::StageDir(game.path()) + "/a/x.txt"));
  EXPECT_EQ(transaction.StagedBytes(), 2u);
}

TEST(TransactionStage, LaterEntryOfOneNameWinsAndInstructionsAreNotExtracted) {
  GameFolder game;
  update::Transaction transaction(game.path());
  std::string error;
  // The folder entry and the entry under .update give no change of their own, and a repeated name
  // is no error: the second a.txt overwrites the first in the stage.
  ASSERT_TRUE(transaction.Stage(game.Archive("p.zip", {{"a.txt", "first"}, {"dir/", ""}, {".update/notes", "n"}, {"a.txt", "second"}}), error))
      << error;
  const std::map<std::string, bool> want = {{"a.txt", true}};
  EXPECT_EQ(transaction.changes(), want);
  EXPECT_EQ(ReadText(update::StageDir(game.path()) + "/a.txt"), "second");
  EXPECT_FALSE(Exists(update::StageDir(game.path()) + "/.update"));
}

TEST(TransactionStage, RefusesUnsafePaths) {
  struct Case {
    std::vector<testing_support::PyEntry> files;
    std::vector<std::string> deleted;
    std::string error;
  };
  // One rule covers the deletion list and the entry names: no parent steps, absolute paths or
  // backslashes, and nothing inside .updater, where the journal, stage and backup live. The last
  // case has a harmless name but the Unix mode of a symbolic link (0120777), which is refused for
  // its type.
  const Case cases[] = {
      {{}, {"../outside.txt"}, "the patch deletes an unsafe path: ../outside.txt"},
      {{}, {".updater/journal.txt"}, "the patch deletes an unsafe path: .updater/journal.txt"},
      {{{"../evil.txt", "e"}}, {}, "the patch holds an unsafe entry: ../evil.txt"},
      {{{"/etc/evil", "e"}}, {}, "the patch holds an unsafe entry: /etc/evil"},
      {{{"a\\b.txt", "e"}}, {}, "the patch holds an unsafe entry: a\\b.txt"},
      {{{".updater/stage/x", "e"}}, {}, "the patch holds an unsafe entry: .updater/stage/x"},
      {{{"link", "/etc/passwd", 0, 0120777}}, {}, "the patch holds an unsafe entry: link"},
  };
  for (const Case& c : cases) {
    GameFolder game;
    update::Transaction transaction(game.path());
    std::string error;
    EXPECT_FALSE(transaction.Stage(game.Archive("p.zip", c.files, c.deleted), error)) << c.error;
    EXPECT_EQ(error, c.error);
    // The archive is written beside the game folder, not in it, so it does not show up in this
    // snapshot.
    EXPECT_TRUE(testing_support::Snapshot(game.path()).empty()) << c.error;
  }
}

TEST(TransactionStageOnly, StagesTheNamedEntriesOnly) {
  GameFolder game;
  const std::string archive = game.Archive("full.zip", {{"a/x.txt", "x"}, {"b.txt", "bb"}, {"link", "b.txt", 0, 0120777}});
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.StageOnly(archive, {"b.txt"}, error)) << error;
  const std::map<std::string, bool> want = {{"b.txt", true}};
  EXPECT_EQ(transaction.changes(), want);
  EXPECT_FALSE(Exists(update::StageDir(game.path()) + "/a"));
  // The archive does hold `link`, but as a symbolic link, and StageOnly answers just as for a name
  // that is missing.
  for (const std::string name : {"missing.txt", "link", "../b.txt"}) {
    EXPECT_FALSE(transaction.StageOnly(archive, {name}, error));
    EXPECT_EQ(error, "the archive does not hold " + name);
  }
  // Abandon has to drop the map and the stage together: changes that outlived their staged files
  // would name files that are no longer there.
  transaction.Abandon();
  EXPECT_TRUE(transaction.changes().empty());
  EXPECT_FALSE(Exists(update::StageDir(game.path())));
}

TEST(TransactionCommit, ReplacesDeletesAndAddsThenCleansUp) {
  GameFolder game;
  game.Put("keep.txt", "keep");
  game.Put("data/old.txt", "old");
  game.Put("data/gone.txt", "gone");
  game.Put("lonely/only.txt", "only");
  game.Put("VERSION", "3\n");
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.Stage(game.Archive("p.zip", {{"data/old.txt", "new"}, {"data/added.txt", "added"}},
                                             {"data/gone.txt", "lonely/only.txt"}),
                                error))
      << error;
  ASSERT_TRUE(transaction.Commit(4, error)) << error;
  GameFolder want;
  want.Put("keep.txt", "keep");
  want.Put("data/old.txt", "new");
  want.Put("data/added.txt", "added");
  want.Put("VERSION", "4\n");
  EXPECT_EQ(testing_support::FirstDifference(testing_support::Snapshot(game.path()),
                                             testing_support::Snapshot(want.path())), "");
  EXPECT_EQ(update::ReadInstalledVersion(game.path()), 4);
  // The work folder itself stays; only the journal, backup and stage inside it are removed.
  EXPECT_TRUE(std::filesystem::is_empty(update::WorkDir(game.path())));
  EXPECT_TRUE(transaction.changes().empty());
}

TEST(TransactionCommit, ANewFolderMovesInOneRename) {
  GameFolder game;
  game.Put("old.txt", "old");
  update::ScopedSystemCalls sys;
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.Stage(game.Archive("p.zip", {{"new/a/b.txt", "b"}, {"new/c.txt", "c"}, {"new/a/d/e.txt", "e"}}), error))
      << error;
  // The game has no folder `new`, so the three files below it, even the deep new/a/d/e.txt, become
  // a single 'N' entry for the topmost missing folder.
  const std::vector<JournalChange> want = {{'N', "new"}};
  EXPECT_EQ(transaction.ListChanges(), want);
  int staged_renames = 0;
  sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
    // The hook sees the source of a rename, so this counts moves out of the stage and leaves out
    // the one that puts the journal in place.
    staged_renames += call == update::DiskCall::kRename && path.find("/.updater/stage/") != std::string::npos;
    return 0;
  };
  ASSERT_TRUE(transaction.Commit(-1, error)) << error;
  EXPECT_EQ(staged_renames, 1);
  EXPECT_EQ(ReadText(game / "new/a/d/e.txt"), "e");
  EXPECT_FALSE(Exists(game / "VERSION"));  // -1 records no version
}

TEST(TransactionCommit, DeletingAMissingFileSucceedsAndPrunesEmptyFolders) {
  GameFolder game;
  std::filesystem::create_directories(game / "x/y");
  game.Put("x2/keep.txt", "k");
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.Stage(game.Archive("p.zip", {{"z.txt", "z"}}, {"x/y/gone.txt", "x2/missing.txt"}), error))
      << error;
  // Missing files are still listed as 'D', because their folders may need pruning. z.txt is 'R'
  // although the game has no such file: 'N' stands for a whole new folder, not for a new file.
  const std::vector<JournalChange> want = {{'D', "x/y/gone.txt"}, {'D', "x2/missing.txt"}, {'R', "z.txt"}};
  EXPECT_EQ(transaction.ListChanges(), want);
  ASSERT_TRUE(transaction.Commit(2, error)) << error;
  // x/y was already empty before the update. Pruning starts from the folder of the named file even
  // when there was nothing to delete, and takes x along; x2 is held by keep.txt.
  EXPECT_FALSE(Exists(game / "x"));
  EXPECT_EQ(ReadText(game / "x2/keep.txt"), "k");
}

// The failures below must leave the game folder exactly as it was, the stage gone.
struct FailedCommit {
  // `game` must be declared before `transaction`, which takes its path while being constructed.
  // Members are destroyed in reverse order, so the folder also outlives the transaction.
  GameFolder game;
  // Taken after the old files are put in place and before staging. A test that then changes the
  // game folder itself must take it again or remove its change before ExpectUnchanged.
  testing_support::Tree before;
  update::Transaction transaction{game.path()};

  // "a.txt" is replaced first, so that a later failure has something to undo.
  explicit FailedCommit(const std::vector<testing_support::PyEntry>& more = {}) {
    game.Put("a.txt", "old a");
    game.Put("b.txt", "old b");
    game.Put("VERSION", "1\n");
    before = testing_support::Snapshot(game.path());
    // Gives the commit three changes in this order: a.txt and b.txt replaced, then c as a new
    // folder. A fault on b.txt thus strikes when a.txt is already in place.
    std::vector<testing_support::PyEntry> files = {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c/new.txt", "c"}};
    files.insert(files.end(), more.begin(), more.end());
    std::string error;
    EXPECT_TRUE(transaction.Stage(game.Archive("p.zip", files), error)) << error;
  }
  void ExpectUnchanged() {
    EXPECT_EQ(testing_support::FirstDifference(testing_support::Snapshot(game.path()), before), "");
    EXPECT_FALSE(Exists(update::StageDir(game.path())));
    EXPECT_FALSE(Exists(update::BackupDir(game.path())));
    EXPECT_FALSE(Exists(update::JournalPath(game.path())));
    EXPECT_TRUE(transaction.changes().empty());
    // Recover comes last because it clears leftover stage and backup folders by itself, which
    // would hide what the checks above look for. Its empty answer shows that there was nothing to
    // undo or finish.
    EXPECT_EQ(update::Recover(game.path()), "");
  }
};

TEST(TransactionCommit, AFolderInTheWayFailsAndUndoes) {
  FailedCommit commit(std::vector<testing_support::PyEntry>{{"d.txt", "d"}});
  std::filesystem::create_directories(commit.game / "d.txt/inside");
  // The obstacle was made after the fixture's snapshot and belongs to the state that the undo must
  // return to.
  commit.before = testing_support::Snapshot(commit.game.path());
  std::string error;
  EXPECT_FALSE(commit.transaction.Commit(2, error));
  EXPECT_EQ(error, "a folder is in the way of d.txt");
  commit.ExpectUnchanged();
}

TEST(TransactionCommit, SomethingInTheWayOfANewFolderFailsAndUndoes) {
  FailedCommit commit;
  // Appears after the journal was written, before the first change.
  commit.transaction.SetProgress([&](uint64_t done, uint64_t) {
    // The changes were listed while c was still missing, so the journal already has it as a new
    // folder. Commit must therefore look again at the moment of the move.
    if (done == 0) commit.game.Put("c", "in the way");
  });
  std::string error;
  EXPECT_FALSE(commit.transaction.Commit(2, error));
  EXPECT_EQ(error, "something is in the way of the new folder c");
  // The obstacle is not in `before`, and the undo must leave it alone, so the test removes it
  // itself.
  std::filesystem::remove(commit.game / "c");
  commit.ExpectUnchanged();
}

TEST(TransactionCommit, AFailureAfterTheFirstChangeUndoesIt) {
  FailedCommit commit;
  const std::string new_a = update::StageDir(commit.game.path()) + "/a.txt";
  const std::string new_b = update::StageDir(commit.game.path()) + "/b.txt";
  bool a_applied = false;
  update::ScopedSystemCalls sys({
      .disk = [&](update::DiskCall call, const std::string& from) {
        // The hook stays in force during the undo. Only the rename out of the stage's b.txt fails,
        // so the moves that bring a.txt back go through.
        if (call != update::DiskCall::kRename) return 0;
        a_applied |= from == new_a;
        return from == new_b ? EIO : 0;
      },
      .sleep = [](int) {},
  });
  std::string error;
  EXPECT_FALSE(commit.transaction.Commit(2, error));
  EXPECT_TRUE(a_applied);
  // A failing disk is no program holding the file: the player is told what the system said.
  EXPECT_EQ(error, "cannot replace b.txt: Input/output error");
  commit.ExpectUnchanged();
}

TEST(TransactionCommit, AFileInUseIsTriedEightTimesThenEverythingIsUndone) {
  FailedCommit commit;
  update::ScopedSystemCalls sys;
  std::vector<int> pauses;
  sys.hooks().sleep = [&](int ms) { pauses.push_back(ms); };
  int attempts = 0;
  const std::string busy = update::StageDir(commit.game.path()) + "/b.txt";
  sys.hooks().disk = testing_support::InUse([&](const std::string& from) {
    // Renames of the journal, of old files into the backup and of a.txt pass through here too, and
    // must not be counted.
    attempts += from == busy;
    return from == busy;
  });
  std::string error;
  EXPECT_FALSE(commit.transaction.Commit(2, error));
  EXPECT_EQ(error,
            "cannot replace b.txt: it is in use by another program (the game, or a virus scanner "
            "checking it); close the game and press Retry (Device or resource busy)");
  EXPECT_EQ(attempts, 8);
  // The undo adds no pauses of its own, since none of its moves meets a busy file.
  EXPECT_EQ(pauses, (std::vector<int>{50, 100, 200, 400, 800, 1600, 3200}));
  sys.hooks().disk = nullptr;
  commit.ExpectUnchanged();
}

TEST(TransactionCommit, AJournalThatCannotBeWrittenLeavesNoJournal) {
  const update::DiskCall points[] = {update::DiskCall::kWrite, update::DiskCall::kSyncFile,
                                     update::DiskCall::kRename, update::DiskCall::kSyncFolder};
  for (const update::DiskCall point : points) {
    FailedCommit commit;
    update::ScopedSystemCalls sys;
    sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
      // The draft, journal.txt.new, contains the name journal.txt and so is matched as well. A
      // folder flush carries only the folder's path, hence the separate comparison with the work
      // folder.
      const bool journal = path.find("journal.txt") != std::string::npos || path == update::WorkDir(commit.game.path());
      return call == point && journal ? ENOSPC : 0;
    };
    std::string error;
    EXPECT_FALSE(commit.transaction.Commit(2, error)) << static_cast<int>(point);
    EXPECT_EQ(error, "cannot write the update journal (No space left on device)");
    // ExpectUnchanged looks for the journal but not for its draft, so the draft is checked here.
    EXPECT_FALSE(Exists(update::JournalDraftPath(commit.game.path()))) << static_cast<int>(point);
    sys.hooks().disk = nullptr;
    commit.ExpectUnchanged();
  }
}

// The staged files are flushed before the journal names them; a disk that fails that flush is
// named by the system's reason, not guessed to be full.
TEST(TransactionCommit, AStageThatCannotBeFlushedSaysWhatTheSystemSaid) {
  FailedCommit commit;
  update::ScopedSystemCalls sys;
  sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
    // Limits the fault to staged files, so that the journal's own flush cannot be what fails.
    const bool staged = path.find("/stage/") != std::string::npos;
    return call == update::DiskCall::kSyncFile && staged ? EIO : 0;
  };
  std::string error;
  EXPECT_FALSE(commit.transaction.Commit(2, error));
  EXPECT_EQ(error, "cannot write the update journal (Input/output error)");
  sys.hooks().disk = nullptr;
  commit.ExpectUnchanged();
}

TEST(TransactionCommit, AJournalThatCannotBeFinishedIsUndone) {
  // The flush of the moves into the game before "COMMITTED", and the line itself (each fails
  // once: the undo's own flushes succeed).
  for (const update::DiskCall point : {update::DiskCall::kSyncFolder, update::DiskCall::kAppend}) {
    FailedCommit commit;
    update::ScopedSystemCalls sys;
    bool moved_in = false, failed = false;
    sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
      moved_in |= call == update::DiskCall::kRename && path.find("/stage/") != std::string::npos;
      // `moved_in` holds the fault back until a staged file is on its way into the game, so the
      // earlier folder flushes for the stage, journal and backup succeed. For kSyncFolder it then
      // strikes the first flush after a.txt, b.txt and c have moved in.
      const bool fail = call == point && moved_in && !failed;
      failed |= fail;
      return fail ? EIO : 0;
    };
    std::string error;
    EXPECT_FALSE(commit.transaction.Commit(2, error));
    // All the new files are in place by now, but without "COMMITTED" in the journal they still
    // have to be undone.
    EXPECT_EQ(error, "cannot finish the update journal");
    sys.hooks().disk = nullptr;
    commit.ExpectUnchanged();
  }
}

TEST(TransactionCommit, AVersionThatCannotBeWrittenIsLeftToRecovery) {
  FailedCommit commit;
  update::ScopedSystemCalls sys;
  sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
    // VERSION.new is renamed over VERSION only once it is written and flushed, so a failed write
    // leaves the old version file whole.
    return call == update::DiskCall::kWrite && path == commit.game / "VERSION.new" ? ENOSPC : 0;
  };
  std::string error;
  // Here false does not mean undone. The journal already says "COMMITTED", so the new files stay
  // while VERSION still reads 1, and Recover later takes 7 from the journal's target.
  EXPECT_FALSE(commit.transaction.Commit(7, error));
  EXPECT_EQ(error, "cannot write the version file");
  EXPECT_EQ(ReadText(commit.game / "a.txt"), "new a");
  EXPECT_EQ(update::ReadInstalledVersion(commit.game.path()), 1);
  sys.hooks().disk = nullptr;
  EXPECT_EQ(update::Recover(commit.game.path()), "finished the update to version 7");
  EXPECT_EQ(ReadText(commit.game / "VERSION"), "7\n");
  EXPECT_FALSE(Exists(update::BackupDir(commit.game.path())));
}

// A power cut must find the staged files on the disk before the journal names them, the journal
// before any change, the backup's folders before anything moves into them, every move into the
// backup before a staged file takes a place, every move in before "COMMITTED", and VERSION.new
// before it replaces VERSION; and nothing else is flushed (no file system's whole flush).
TEST(TransactionCommit, FlushesComeBeforeWhatTheyProtect) {
  FailedCommit commit;
  update::ScopedSystemCalls sys;
  const std::string g = commit.game.path();
  std::vector<std::string> calls;
  sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
    // Indexed by the value of the DiskCall, so the names must stand in the order of that enum.
    static const char* names[] = {"write", "append", "sync", "sync-folder", "rename", "remove"};
    // The game folder's path is cut from the front, which leaves nothing for the folder itself:
    // "sync-folder " with an empty end is a flush of the game folder.
    std::string shown = path.rfind(g, 0) == 0 ? path.substr(g.size()) : path;
    calls.push_back(std::string(names[static_cast<int>(call)]) + " " + shown);
    return 0;
  };
  std::string error;
  ASSERT_TRUE(commit.transaction.Commit(2, error)) << error;
  // "rename /a.txt" is the old file leaving for the backup, "rename /.updater/stage/a.txt" the new
  // one taking its place; c has no old version and moves only once. At the end the journal goes
  // before the backup and stage, so a stop in between leaves only folders that Recover clears
  // away.
  const std::vector<std::string> want = {
      "remove /.updater/backup",
      "sync /.updater/stage/a.txt", "sync /.updater/stage/b.txt", "sync /.updater/stage/c/new.txt",
      "sync-folder /.updater", "sync-folder /.updater/stage", "sync-folder /.updater/stage/c",
      "write /.updater/journal.txt.new", "sync /.updater/journal.txt.new",
      "rename /.updater/journal.txt.new", "sync-folder /.updater", "sync-folder ",
      "sync-folder /.updater", "sync-folder /.updater/backup",
      "rename /a.txt", "rename /b.txt",
      "sync-folder ", "sync-folder /.updater/backup",
      "rename /.updater/stage/a.txt", "rename /.updater/stage/b.txt", "rename /.updater/stage/c",
      "sync-folder ", "sync-folder /.updater/stage",
      "append /.updater/journal.txt", "sync /.updater/journal.txt",
      "write /VERSION.new", "sync /VERSION.new", "rename /VERSION.new", "sync-folder ",
      "remove /.updater/journal.txt", "remove /.updater/journal.txt.new",
      "remove /.updater/backup", "remove /.updater/stage"};
  EXPECT_EQ(calls, want);
}

TEST(TransactionCommit, ReportsProgressEvery512Changes) {
  GameFolder game;
  std::vector<testing_support::PyEntry> files;
  // Files directly in the game folder cannot be merged into a new folder, so 1100 files are 1100
  // changes.
  for (int i = 0; i < 1100; ++i) files.push_back({"f" + std::to_string(i), "x", 0});
  update::Transaction transaction(game.path());
  std::string error;
  ASSERT_TRUE(transaction.Stage(game.Archive("p.zip", files), error)) << error;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  transaction.SetProgress([&](uint64_t done, uint64_t total) { seen.emplace_back(done, total); });
  ASSERT_TRUE(transaction.Commit(-1, error)) << error;
  // One report comes before the first change, one after each full 512, and one at the end for the
  // remaining 76 (1100 - 2 * 512). Another test relies on the report with 0 to step in before
  // anything moves.
  const std::vector<std::pair<uint64_t, uint64_t>> want = {{0, 1100}, {512, 1100}, {1024, 1100}, {1100, 1100}};
  EXPECT_EQ(seen, want);
}

}  // namespace
