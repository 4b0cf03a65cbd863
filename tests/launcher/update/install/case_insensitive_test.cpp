// Updates where two spellings meet: a rename in case only, a deletion spelled otherwise than the
// disk, an accent composed in one and decomposed in the other, a folder renamed in case. Each
// runs on a disk that ignores case and the form of accents, as a Mac's does (a FUSE file system,
// case_insensitive_folder.h), and on this machine's own disk, which compares names byte for
// byte: committed whole, the update gives that disk's new tree; a commit that fails undoes to
// the old tree, every name spelled as it was. On the first disk all of them at once are also
// killed next to each move of their commit, and Recover must leave the old tree or the new one,
// also when it is killed itself and runs again. Updates that would put two files on one name
// are refused before anything is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/install/disk_names.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/install/transaction_support.h"
#include "tests/support/case_insensitive_folder.h"
#include "tests/support/game_tree.h"

namespace {

using testing_support::CaseInsensitiveFolder;
using testing_support::PyEntry;
using testing_support::Tree;

using Files = std::map<std::string, std::string>;  // path -> bytes

const std::string kCafeComposed = "Sounds/caf\xC3\xA9.ogg";     // "é" as U+00E9
const std::string kCafeDecomposed = "Sounds/cafe\xCC\x81.ogg";  // "e" and U+0301

void PutFiles(const std::string& root, const Files& files) {
  for (const auto& [path, bytes] : files) testing_support::WriteText(root + "/" + path, bytes);
}

// The tree `files` make on a disk that keeps names as given.
Tree TreeOf(const Files& files) {
  testing_support::TempDir dir;
  PutFiles(dir.path(), files);
  return testing_support::Snapshot(dir.path());
}

struct UpdateCase {
  const char* what;
  Files before;
  std::vector<PyEntry> entries;
  std::vector<std::string> deleted;
  Files on_a_mac;   // the new tree where the disk ignores case and the form of accents
  Files on_linux;   // the new tree where it compares bytes
};

std::vector<UpdateCase> UpdateCases() {
  return {
      {"a rename in case only, to a capital",
       {{"Data/map.dat", "map one"}, {"Data/keep.dat", "keep"}},
       {{"Data/Map.dat", "map two"}},
       {"Data/map.dat"},
       {{"Data/Map.dat", "map two"}, {"Data/keep.dat", "keep"}},
       {{"Data/Map.dat", "map two"}, {"Data/keep.dat", "keep"}}},
      {"a rename in case only, to small letters, bytes kept (the only file of its folder)",
       {{"Data/MAP.DAT", "map"}},
       {{"Data/map.dat", "map"}},
       {"Data/MAP.DAT"},
       {{"Data/map.dat", "map"}},
       {{"Data/map.dat", "map"}}},
      {"a deletion spelled otherwise than the disk",
       {{"Data/map.dat", "map"}, {"Data/keep.dat", "keep"}},
       {{"top.txt", "new"}},
       {"data/MAP.DAT"},
       {{"Data/keep.dat", "keep"}, {"top.txt", "new"}},
       {{"Data/map.dat", "map"}, {"Data/keep.dat", "keep"}, {"top.txt", "new"}}},
      {"a deletion spelled otherwise that empties its folder",
       {{"Data/map.dat", "map"}, {"top.txt", "top"}},
       {{"top.txt", "new top"}},
       {"DATA/Map.Dat"},
       {{"top.txt", "new top"}},
       {{"Data/map.dat", "map"}, {"top.txt", "new top"}}},
      {"a file installed and deleted in another spelling by the same update",
       {{"Data/map.dat", "map one"}},
       {{"Data/map.dat", "map two"}},
       {"data/MAP.DAT"},
       {{"Data/map.dat", "map two"}},
       {{"Data/map.dat", "map two"}}},
      {"an accent composed becomes decomposed",
       {{kCafeComposed, "one"}, {"Sounds/keep.ogg", "keep"}},
       {{kCafeDecomposed, "two"}},
       {kCafeComposed},
       {{kCafeDecomposed, "two"}, {"Sounds/keep.ogg", "keep"}},
       {{kCafeDecomposed, "two"}, {"Sounds/keep.ogg", "keep"}}},
      {"a deletion with the accent decomposed",
       {{kCafeComposed, "one"}, {"Sounds/keep.ogg", "keep"}},
       {},
       {kCafeDecomposed},
       {{"Sounds/keep.ogg", "keep"}},
       {{kCafeComposed, "one"}, {"Sounds/keep.ogg", "keep"}}},
      {"a file replaced under another spelling (it takes the update's, its folder stays)",
       {{"Data/map.dat", "map one"}},
       {{"data/MAP.DAT", "map two"}},
       {},
       {{"Data/MAP.DAT", "map two"}},
       {{"Data/map.dat", "map one"}, {"data/MAP.DAT", "map two"}}},
      // A folder keeps the spelling the disk has while files stay in it: the files move into
      // "Data" under their new names one by one, and the folder itself is never renamed.
      {"a folder renamed in case",
       {{"Data/a.txt", "a one"}, {"Data/b.txt", "b one"}},
       {{"data/a.txt", "a two"}, {"data/b.txt", "b one"}},
       {"Data/a.txt", "Data/b.txt"},
       {{"Data/a.txt", "a two"}, {"Data/b.txt", "b one"}},
       {{"data/a.txt", "a two"}, {"data/b.txt", "b one"}}},
  };
}

std::string Archive(const std::string& path, const std::vector<PyEntry>& files,
                    const std::vector<std::string>& deleted) {
  std::vector<PyEntry> entries = files;
  std::string list;
  for (const std::string& gone : deleted) list += gone + "\n";
  if (!list.empty()) entries.push_back({".update/deleted.txt", list, 8});
  std::string error;
  EXPECT_TRUE(testing_support::WritePythonZip(path, entries, {}, error)) << error;
  return path;
}

// The game folder `g` made again from nothing with `files` and VERSION 1.
void PutBefore(const std::string& g, const Files& files) {
  std::filesystem::remove_all(g);
  std::filesystem::create_directories(g);
  PutFiles(g, files);
  testing_support::WriteText(g + "/VERSION", "1\n");
}

Tree VersionTree(Files files, const std::string& version) {
  files["VERSION"] = version + "\n";
  return TreeOf(files);
}

// Each case committed whole, and once more with every move of a staged file refused (a file in
// use), so that its undo puts every name back, in a game folder below `base`; `mac` says which
// new tree the disk gives.
void RunUpdateCases(const std::string& base, bool mac) {
  for (const UpdateCase& c : UpdateCases()) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir(base);
    const std::string g = dir / "game", archive = Archive(dir / "update.zip", c.entries, c.deleted);
    std::string error;
    PutBefore(g, c.before);
    update::Transaction transaction(g);
    ASSERT_TRUE(transaction.Stage(archive, error)) << error;
    ASSERT_TRUE(transaction.Commit(2, error)) << error;
    EXPECT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g),
                                               VersionTree(mac ? c.on_a_mac : c.on_linux, "2")),
              "");

    PutBefore(g, c.before);
    ASSERT_TRUE(transaction.Stage(archive, error)) << error;
    update::ScopedSystemCalls sys({.disk = testing_support::InUse([](const std::string& from) {
                                     return from.find("/.updater/stage/") != std::string::npos;
                                   }),
                                   .sleep = [](int) {}});
    const std::vector<update::JournalChange> changes = transaction.ListChanges();
    if (std::none_of(changes.begin(), changes.end(),
                     [](const update::JournalChange& change) { return change.kind != 'D'; })) {
      continue;  // nothing staged moves in: the commit cannot be made to fail that way
    }
    EXPECT_FALSE(transaction.Commit(2, error));
    EXPECT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g),
                                               VersionTree(c.before, "1")),
              "");
  }
}

TEST(CaseInsensitiveDisk, UpdatesWithOtherSpellingsGiveTheNewTreeOrUndoToTheOldOne) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  RunUpdateCases(disk.path(), true);
}

TEST(CaseSensitiveDisk, UpdatesWithOtherSpellingsGiveTheNewTreeOrUndoToTheOldOne) {
  RunUpdateCases("", false);
}

// Every case at once, each in a folder of its own, killed before each move of the commit and
// before the call after it (KillNextToAMove): Recover leaves the old tree, every name spelled as
// it was, or the new one.
TEST(CaseInsensitiveDisk, AKillAtAnyPointOfACommitLeavesTheOldOrTheNewSpellings) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  Files before, after;
  std::vector<PyEntry> entries;
  std::vector<std::string> deleted;
  int n = 0;
  for (const UpdateCase& c : UpdateCases()) {
    const std::string folder = "case" + std::to_string(++n) + "/";
    for (const auto& [path, bytes] : c.before) before[folder + path] = bytes;
    for (const auto& [path, bytes] : c.on_a_mac) after[folder + path] = bytes;
    for (const PyEntry& entry : c.entries) entries.push_back({folder + entry.name, entry.data});
    for (const std::string& path : c.deleted) deleted.push_back(folder + path);
  }
  const Tree old_tree = VersionTree(before, "1"), new_tree = VersionTree(after, "2");
  testing_support::TempDir dir(disk.path());
  const std::string g = dir / "game", archive = Archive(dir / "update.zip", entries, deleted);

  PutBefore(g, before);
  update::Transaction whole(g);
  std::string error;
  ASSERT_TRUE(whole.Stage(archive, error)) << error;
  std::vector<update::DiskCall> calls;
  update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string&) {
    calls.push_back(call);
    return 0;
  }});
  ASSERT_TRUE(whole.Commit(2, error)) << error;
  sys.hooks().disk = nullptr;
  ASSERT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g), new_tree), "");

  size_t runs = 0, old_after = 0, new_after = 0;
  for (size_t kill_at = 0; kill_at < calls.size(); ++kill_at) {
    if (!testing_support::KillNextToAMove(calls, kill_at)) continue;
    PutBefore(g, before);
    update::Transaction transaction(g);
    ASSERT_TRUE(transaction.Stage(archive, error)) << error;
    const int status = testing_support::CommitInChild(transaction, 2, kill_at);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill point " << kill_at;
    update::Recover(g);
    const Tree now = testing_support::Snapshot(g);
    EXPECT_TRUE(now == old_tree || now == new_tree)
        << "kill point " << kill_at << " of " << calls.size() << ": against the old tree "
        << testing_support::FirstDifference(now, old_tree) << "; against the new tree "
        << testing_support::FirstDifference(now, new_tree);
    EXPECT_TRUE(std::filesystem::is_empty(update::WorkDir(g))) << "kill point " << kill_at;
    ++runs;
    old_after += now == old_tree;
    new_after += now == new_tree;
  }
  std::cout << "case-insensitive kills: " << calls.size() << " disk calls, " << runs << " runs; "
            << old_after << " old trees, " << new_after << " new trees\n";
  EXPECT_GT(old_after, 0u);
  EXPECT_GT(new_after, 0u);
}

// Recovers `g` in a child process that kills itself with SIGKILL before disk call `kill_at`, and
// returns the child's wait status.
int RecoverInChild(const std::string& g, size_t kill_at) {
  const pid_t pid = fork();
  if (pid == 0) {
    size_t calls = 0;
    update::ScopedSystemCalls sys({.disk = [&](update::DiskCall, const std::string&) {
      if (calls++ == kill_at) kill(getpid(), SIGKILL);
      return 0;
    }});
    update::Recover(g);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A commit killed once every file has moved, before "COMMITTED"; its undo killed next to each of
// its moves in turn; the next undo must still leave the old tree. A journal naming a renamed
// file twice (its deletion under the old spelling too) would have the first undo remove the new
// file under the old name, and the next one take the restored file for the new one.
TEST(CaseInsensitiveDisk, AnUndoKilledAnywhereIsUndoneToTheOldSpellings) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  const Files before = {{"a/Data/map.dat", "map one"}, {"b/Data/map.dat", "map one"}};
  const std::vector<PyEntry> entries = {{"a/Data/Map.dat", "map two"}, {"b/Data/map.dat", "two"}};
  const std::vector<std::string> deleted = {"a/Data/map.dat", "b/data/MAP.DAT"};
  const Tree old_tree = VersionTree(before, "1");
  testing_support::TempDir dir(disk.path());
  const std::string g = dir / "game", archive = Archive(dir / "update.zip", entries, deleted);
  std::string error;
  // The commit's calls, to kill it before the first append ("COMMITTED").
  std::vector<update::DiskCall> calls;
  PutBefore(g, before);
  {
    update::Transaction transaction(g);
    ASSERT_TRUE(transaction.Stage(archive, error)) << error;
    update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string&) {
      calls.push_back(call);
      return 0;
    }});
    ASSERT_TRUE(transaction.Commit(2, error)) << error;
  }
  const size_t append_at =
      std::find(calls.begin(), calls.end(), update::DiskCall::kAppend) - calls.begin();
  ASSERT_LT(append_at, calls.size());
  const auto killed_before_committed = [&] {
    PutBefore(g, before);
    update::Transaction transaction(g);
    EXPECT_TRUE(transaction.Stage(archive, error)) << error;
    const int status = testing_support::CommitInChild(transaction, 2, append_at);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  };

  // The undo's own calls, from an undo that is not killed.
  killed_before_committed();
  std::vector<update::DiskCall> undo;
  {
    update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string&) {
      undo.push_back(call);
      return 0;
    }});
    EXPECT_EQ(update::Recover(g), "undid an interrupted update");
  }
  ASSERT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g), old_tree), "");
  for (size_t kill_at = 0; kill_at < undo.size(); ++kill_at) {
    if (!testing_support::KillNextToAMove(undo, kill_at)) continue;
    killed_before_committed();
    const int status = RecoverInChild(g, kill_at);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill point " << kill_at;
    update::Recover(g);
    EXPECT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g), old_tree), "")
        << "the undo killed at point " << kill_at << " of " << undo.size();
  }
}

// On a disk that stores names decomposed (HFS+), an update installing a name written composed
// replaces the file it finds, and the undo leaves the name as the disk had it.
TEST(CaseInsensitiveDisk, ANameStoredDecomposedIsReplacedNotDoubled) {
  CaseInsensitiveFolder disk(CaseInsensitiveFolder::Names::kDecomposed);
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  const std::string g = disk / "game";
  testing_support::WriteText(g + "/" + kCafeComposed, "one");
  ASSERT_EQ(testing_support::Snapshot(g), TreeOf({{kCafeDecomposed, "one"}}));
  testing_support::TempDir dir;
  std::string error;
  const std::string archive = dir / "p.zip";
  ASSERT_TRUE(testing_support::WritePythonZip(archive, {{kCafeComposed, "two"}}, {}, error));
  update::Transaction transaction(g);
  ASSERT_TRUE(transaction.Stage(archive, error)) << error;
  // Refused at the last move, after the file went into the backup: the undo puts it back.
  update::ScopedSystemCalls sys({.disk = testing_support::InUse([](const std::string& from) {
                                    return from.find("/stage/") != std::string::npos;
                                  }),
                                  .sleep = [](int) {}});
  EXPECT_FALSE(transaction.Commit(-1, error));
  EXPECT_EQ(testing_support::Snapshot(g), TreeOf({{kCafeDecomposed, "one"}}));
  sys.hooks().disk = nullptr;
  ASSERT_TRUE(transaction.Stage(archive, error)) << error;
  ASSERT_TRUE(transaction.Commit(-1, error)) << error;
  EXPECT_EQ(testing_support::Snapshot(g), TreeOf({{kCafeDecomposed, "two"}}));
}

// A later archive's deletion of another spelling takes nothing from the stage: on a disk that
// ignores case it would find the file an earlier archive staged, which stays to be installed.
void RunLaterDeletionOfAnotherSpelling(const std::string& base) {
  testing_support::TempDir dir(base);
  const std::string g = dir / "game";
  PutBefore(g, {{"keep.txt", "keep"}});
  update::Transaction transaction(g);
  std::string error;
  ASSERT_TRUE(transaction.Stage(Archive(dir / "2.zip", {{"Data/map.dat", "map"}}, {}), error))
      << error;
  ASSERT_TRUE(transaction.Stage(Archive(dir / "3.zip", {{"other.txt", "o"}}, {"DATA/MAP.DAT"}),
                                error))
      << error;
  ASSERT_TRUE(transaction.Commit(3, error)) << error;
  EXPECT_EQ(testing_support::FirstDifference(
                testing_support::Snapshot(g),
                VersionTree({{"keep.txt", "keep"}, {"Data/map.dat", "map"}, {"other.txt", "o"}},
                            "3")),
            "");
}

TEST(CaseInsensitiveDisk, ALaterDeletionOfAnotherSpellingKeepsTheStagedFile) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  RunLaterDeletionOfAnotherSpelling(disk.path());
}

TEST(CaseSensitiveDisk, ALaterDeletionOfAnotherSpellingKeepsTheStagedFile) {
  RunLaterDeletionOfAnotherSpelling("");
}

TEST(CaseInsensitiveDisk, DiskNamesGiveTheSpellingTheDiskKeeps) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  testing_support::WriteText(disk / "Data/Map.dat", "map");
  testing_support::WriteText(disk / kCafeComposed, "caf\xC3\xA9");
  update::DiskNames names(disk.path());
  EXPECT_EQ(names.Spelling("data/MAP.DAT"), "Data/Map.dat");
  EXPECT_EQ(names.Spelling("Data/Map.dat"), "Data/Map.dat");
  EXPECT_EQ(names.Spelling("SOUNDS/CAFE\xCC\x81.OGG"), kCafeComposed);
  // From the first name the disk does not hold, as asked.
  EXPECT_EQ(names.Spelling("DATA/new/Map.dat"), "Data/new/Map.dat");
  EXPECT_EQ(names.Spelling("none/x"), "none/x");
}

struct Refusal {
  const char* what;
  std::vector<std::vector<PyEntry>> archives;  // staged in turn; the last one is refused
  std::string message;
};

std::vector<Refusal> Refusals() {
  return {
      {"two entries that differ in case",
       {{{"Data/map.dat", "one"}, {"Data/Map.dat", "two"}}},
       "the update would install both 'Data/map.dat' and 'Data/Map.dat', which are one name on "
       "a Mac's disk"},
      {"an accent composed and decomposed",
       {{{kCafeComposed, "one"}, {kCafeDecomposed, "two"}}},
       "the update would install both '" + kCafeComposed + "' and '" + kCafeDecomposed +
           "', which are one name on a Mac's disk"},
      {"folders that differ in case",
       {{{"Data/a.txt", "a"}, {"data/b.txt", "b"}}},
       "the update would install both 'Data' and 'data', which are one name on a Mac's disk"},
      {"a file and a folder of one name",
       {{{"Data", "a file"}, {"Data/b.txt", "b"}}},
       "the update would install 'Data' both as a file and as a folder"},
      {"a later archive's spelling of a file an earlier one installs",
       {{{"Data/map.dat", "one"}}, {{"Data/MAP.DAT", "two"}}},
       "the update would install both 'Data/map.dat' and 'Data/MAP.DAT', which are one name on "
       "a Mac's disk"},
  };
}

// Refused in staging, before the archive writes anything: the stage holds only what earlier
// archives put there, and the game folder is untouched.
void RunRefusals(const std::string& base) {
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.what);
    testing_support::TempDir dir(base);
    const std::string g = dir / "game";
    testing_support::WriteText(g + "/keep.txt", "keep");
    update::Transaction transaction(g);
    std::string error;
    Tree staged;
    for (size_t k = 0; k < refusal.archives.size(); ++k) {
      const std::string archive = dir / ("a" + std::to_string(k) + ".zip");
      ASSERT_TRUE(testing_support::WritePythonZip(archive, refusal.archives[k], {}, error));
      if (k + 1 < refusal.archives.size()) {
        ASSERT_TRUE(transaction.Stage(archive, error)) << error;
        staged = testing_support::Snapshot(update::StageDir(g));
        continue;
      }
      EXPECT_FALSE(transaction.Stage(archive, error));
      EXPECT_EQ(error, refusal.message);
    }
    EXPECT_EQ(testing_support::Snapshot(update::StageDir(g)), staged);
    EXPECT_EQ(testing_support::Snapshot(g), TreeOf({{"keep.txt", "keep"}}));
  }
}

TEST(CaseInsensitiveDisk, TwoFilesOfOneNameAreRefusedBeforeAnythingIsWritten) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  RunRefusals(disk.path());
}

// A Linux disk could hold both, but a Mac's could not: the feed is refused everywhere.
TEST(CaseSensitiveDisk, TwoFilesOfOneNameAreRefusedBeforeAnythingIsWritten) { RunRefusals(""); }

// A repair stages named files one archive at a time; two names of one file are refused too.
TEST(CaseSensitiveDisk, ARepairOfTwoSpellingsOfOneFileIsRefused) {
  testing_support::GameFolder game;
  const std::string archive = game.Archive("full.zip", {{"Data/map.dat", "one"}, {"Data/MAP.DAT", "two"}});
  update::Transaction transaction(game.path());
  std::string error;
  EXPECT_FALSE(transaction.StageOnly(archive, {"Data/map.dat", "Data/MAP.DAT"}, error));
  EXPECT_EQ(error,
            "the update would install both 'Data/map.dat' and 'Data/MAP.DAT', which are one name "
            "on a Mac's disk");
  EXPECT_FALSE(update::PathExists(update::StageDir(game.path())));
}

}  // namespace
