// A crash at any moment of a commit loses nothing: a child process commits an update that
// replaces, deletes and adds files and whole new folders, and is killed with SIGKILL before
// each of the commit's disk calls in turn (every rename of every change, the journal's writing
// and flushing, "COMMITTED", the version and the clean-up), with a stale backup of an earlier
// update in the work folder. After each kill Recover runs, and the game folder must be exactly
// the old tree or exactly the new one, VERSION included.
//
// A power cut is harsher than a kill: what was not yet flushed may be lost, in any mix. The
// power-cut cases trace the disk while an update, a repair, the journal or the version is
// written, and check every state the disk may hold after a cut at any point (crash_states.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/install/transaction_support.h"
#include "tests/support/crash_states.h"
#include "tests/support/game_tree.h"

namespace {

using testing_support::PyEntry;
using testing_support::Tree;

void PutOldTree(const std::string& g) {
  auto put = [&](const std::string& path, const std::string& text) {
    testing_support::WriteText(g + "/" + path, text);
  };
  put("VERSION", "3\n");
  put("play.sh", "old play");
  put("readme.txt", "readme");
  put("data/a.bin", "old a");
  put("data/b.bin", "old b");
  put("data/keep.bin", "keep");
  put("data/deep/c.bin", "old c");
  put("lonely/only.txt", "only");
  std::filesystem::create_directories(g + "/empty");
  for (int i = 1; i <= 8; ++i) put("maps/m" + std::to_string(i) + ".map", "old map " + std::to_string(i));
  for (int i = 1; i <= 6; ++i) put("sound/s" + std::to_string(i) + ".ogg", "sound " + std::to_string(i));
}

const std::vector<PyEntry>& NewFiles() {
  static const std::vector<PyEntry> files = [] {
    std::vector<PyEntry> f = {
        {"play.sh", "#!/bin/sh\nnew play\n", 8, 0100755},
        {"data/a.bin", "new a", 8},
        {"data/deep/c.bin", "new c", 0},
        {"data/new.bin", "new file in an old folder", 8},
        {"empty/new.txt", "into a folder that was empty", 8},
        {"newpack/c.txt", "c", 8},
        {"newpack/a/b.txt", "b", 8},
        {"newpack/x/y/z.bin", std::string(70000, 'z'), 8},
        {"extra/1.txt", "1", 0},
    };
    for (int i = 1; i <= 4; ++i) f.push_back({"maps/m" + std::to_string(i) + ".map", "new map " + std::to_string(i), 8});
    return f;
  }();
  return files;
}

const std::vector<std::string> kDeleted = {"data/b.bin", "lonely/only.txt", "maps/m5.map"};

// The new tree, written out by hand from the old one.
void PutNewTree(const std::string& g) {
  PutOldTree(g);
  for (const std::string& path : kDeleted) std::filesystem::remove(g + "/" + path);
  std::filesystem::remove(g + "/lonely");
  for (const PyEntry& file : NewFiles()) testing_support::WriteText(g + "/" + file.name, file.data);
  std::filesystem::permissions(g + "/play.sh", std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  testing_support::WriteText(g + "/VERSION", "4\n");
}

void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// The old tree, with the backup an earlier update's caller never removed: an undo must never put
// its files back.
void PutOldTreeAfterAnEarlierUpdate(const std::string& old_template, const std::string& g) {
  CopyTree(old_template, g);
  testing_support::WriteText(update::BackupDir(g) + "/data/a.bin", "stale: from an earlier update");
  testing_support::WriteText(update::BackupDir(g) + "/play.sh", "stale play");
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Commits in a child process that kills itself before disk call number `kill_at` (never when
// it is past the last). With `tear`, the file about to be flushed (the journal draft or
// VERSION.new) is first cut in half, as a crash in the middle of writing it would leave it.
int CommitInChild(update::Transaction& transaction, size_t kill_at, bool tear) {
  const pid_t pid = fork();
  if (pid == 0) {
    size_t calls = 0;
    update::ScopedSystemCalls sys({.disk = [&](update::DiskCall, const std::string& path) {
      if (calls++ != kill_at) return 0;
      if (tear) truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) / 2));
      kill(getpid(), SIGKILL);
      return 0;
    }});
    std::string error;
    _exit(transaction.Commit(4, error) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(CrashSafety, AKillAtAnyPointOfACommitLeavesTheOldOrTheNewTree) {
  testing_support::GameFolder scratch;
  testing_support::TempDir templates;
  const std::string old_template = templates / "old";
  const std::string new_template = templates / "new";
  PutOldTree(old_template);
  PutNewTree(new_template);
  const Tree old_tree = testing_support::Snapshot(old_template);
  const Tree new_tree = testing_support::Snapshot(new_template);
  const std::string archive = scratch.Archive("update.zip", NewFiles(), kDeleted);
  const std::string g = scratch.path();

  // A commit without a kill, recording its disk calls and counting its changes.
  PutOldTreeAfterAnEarlierUpdate(old_template, g);
  update::ScopedSystemCalls sys;
  std::vector<std::pair<update::DiskCall, std::string>> calls;
  update::Transaction counted(g);
  std::string error;
  ASSERT_TRUE(counted.Stage(archive, error)) << error;
  const size_t changes = counted.ListChanges().size();
  sys.hooks().disk = [&](update::DiskCall call, const std::string& path) {
    calls.emplace_back(call, path);
    return 0;
  };
  ASSERT_TRUE(counted.Commit(4, error)) << error;
  sys.hooks().disk = nullptr;
  ASSERT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g), new_tree), "");

  int runs = 0, kills = 0, torn = 0, old_after = 0, new_after = 0;
  for (size_t kill_at = 0; kill_at <= calls.size(); ++kill_at) {
    const bool tearable = kill_at < calls.size() && calls[kill_at].first == update::DiskCall::kSyncFile &&
                          EndsWith(calls[kill_at].second, ".new");
    for (const bool tear : {false, true}) {
      if (tear && !tearable) continue;
      PutOldTreeAfterAnEarlierUpdate(old_template, g);
      update::Transaction transaction(g);
      ASSERT_TRUE(transaction.Stage(archive, error)) << error;
      const int status = CommitInChild(transaction, kill_at, tear);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || kill_at == calls.size()) << "kill point " << kill_at;
      ++runs;
      kills += killed;
      torn += tear;
      update::Recover(g);
      const Tree after = testing_support::Snapshot(g);
      const bool is_old = after == old_tree, is_new = after == new_tree;
      EXPECT_TRUE(is_old || is_new) << "kill point " << kill_at << (tear ? " (torn file)" : "")
                                    << ": against the old tree " << testing_support::FirstDifference(after, old_tree)
                                    << "; against the new tree " << testing_support::FirstDifference(after, new_tree);
      EXPECT_EQ(update::ReadInstalledVersion(g), is_new ? 4 : 3) << "kill point " << kill_at;
      EXPECT_TRUE(std::filesystem::is_empty(update::WorkDir(g))) << "kill point " << kill_at;
      old_after += is_old;
      new_after += is_new;
    }
  }
  std::cout << "crash safety: " << changes << " journal changes, " << calls.size()
            << " disk calls; " << runs << " runs, " << kills << " killed (" << torn
            << " with a half-written file); afterwards " << old_after << " old trees, " << new_after
            << " new trees, " << runs - old_after - new_after << " lost or mixed\n";
  EXPECT_GT(old_after, 0);
  EXPECT_GT(new_after, 0);
}

// Feeds a trace from the updater's disk calls.
std::function<int(update::DiskCall, const std::string&)> Tracing(testing_support::DiskTrace& trace) {
  return [&trace](update::DiskCall call, const std::string& path) {
    switch (call) {
      case update::DiskCall::kSyncFile:
      case update::DiskCall::kSyncFolder:
        trace.Flush(path);
        break;
      default:
        trace.Point();
    }
    return 0;
  };
}

// Runs Recover on `g` while a trace watches it.
testing_support::DiskTrace TracedRecover(const std::string& g) {
  testing_support::DiskTrace trace(g);
  {
    update::ScopedSystemCalls sys({.disk = Tracing(trace), .sleep = [](int) {}});
    update::Recover(g);
  }
  trace.End();
  return trace;
}

// Every path below `g`, the work folder included, with a hash and the start of each file's bytes.
std::string Listing(const std::string& g) {
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g)) {
    text += "  " + std::filesystem::relative(entry.path(), g).string();
    if (entry.is_regular_file()) {
      const std::string bytes = testing_support::ReadText(entry.path());
      text += ": " + std::to_string(std::hash<std::string>()(bytes)) + " " + bytes.substr(0, 16);
    }
    text += "\n";
  }
  return text;
}

// The check of one state after a power cut: Recover leaves exactly `before` or `after`, and a
// second Recover changes nothing at all (the work folder included). On every `nest_every`-th
// state that holds an undo to do (0: none) the power goes again at every point of that first recovery, and each state
// the cut may leave must pass the same check (without going deeper). Tracing a recovery takes a
// picture of the folder at each of its disk calls, so not every state gets the second cut.
// One state in so many of those a recovery undoes gets the second cut.
constexpr size_t kNestEvery = 48;

class RecoversTo {
 public:
  RecoversTo(const Tree& before, const Tree& after, size_t nest_every)
      : before_(before), after_(after), nest_every_(nest_every) {}

  std::string operator()(const std::string& g) {
    // The second cut goes where the recovery has most to do: an undo.
    const bool nested = nest_every_ != 0 && update::UndoPending(g) && undos_++ % nest_every_ == 0;
    return Check(g, nested);
  }

  // The second cuts' totals: recoveries cut, their points, distinct states, failures.
  size_t recoveries() const { return recoveries_; }
  const testing_support::CrashCheck& nested() const { return inner_; }

 private:
  std::string Check(const std::string& g, bool nested) {
    const std::string state = Listing(g);
    std::optional<testing_support::DiskTrace> recovery;
    if (nested) recovery.emplace(TracedRecover(g));
    else update::Recover(g);
    const Tree tree = testing_support::Snapshot(g);
    if (tree != before_ && tree != after_) {
      return "against the old tree " + testing_support::FirstDifference(tree, before_) +
             "; against the new tree " + testing_support::FirstDifference(tree, after_) +
             "; the state recovered from:\n" + state;
    }
    const std::string recovered = Listing(g);
    update::Recover(g);
    if (Listing(g) != recovered) return "a second recovery changed the disk:\n" + recovered;
    if (!nested) return "";
    ++recoveries_;
    testing_support::CrashCheckOptions options;
    options.exhaustive_limit = 16;
    options.samples = 4;
    options.seen = &inner_seen_;
    const testing_support::CrashCheck inner = testing_support::CheckCrashStates(
        *recovery, [this](const std::string& cut) { return Check(cut, false); }, options);
    inner_.points += inner.points;
    inner_.states += inner.states;
    inner_.failed += inner.failed;
    if (inner.failed == 0) return "";
    return "a second cut during its recovery, " + inner.first_failure + "\nthe first cut's state:\n" + state;
  }

  const Tree& before_;
  const Tree& after_;
  const size_t nest_every_;
  size_t undos_ = 0;
  size_t recoveries_ = 0;
  std::set<size_t> inner_seen_;
  testing_support::CrashCheck inner_;
};

void ExpectNoFailure(const std::string& name, const testing_support::CrashCheck& result) {
  std::cout << "power cuts, " << testing_support::Describe(name, result) << "\n";
  EXPECT_EQ(result.failed, 0u) << name << ", first failure " << result.first_failure;
  EXPECT_GT(result.states, 1u) << name << ": the trace saw no unflushed change";
}

void ExpectNoFailure(const std::string& name, const testing_support::CrashCheck& result,
                     const RecoversTo& check) {
  ExpectNoFailure(name, result);
  const testing_support::CrashCheck& inner = check.nested();
  std::cout << "  and a second cut during " << check.recoveries() << " of their recoveries: "
            << inner.points << " points, " << inner.states << " distinct states, " << inner.failed
            << " failed\n";
  EXPECT_GT(inner.states, 1u) << name << ": no recovery had anything to cut";
}

// Runs `install` on a transaction of `g` while a trace watches, checks that it leaves `after`,
// then checks every state a power cut may leave.
void CheckInstall(const std::string& name, const std::string& g, const Tree& before, const Tree& after,
                  const std::function<bool(update::Transaction&, std::string&)>& install) {
  testing_support::DiskTrace trace(g);
  {
    update::ScopedSystemCalls sys({.disk = Tracing(trace)});
    update::Transaction transaction(g);
    std::string error;
    ASSERT_TRUE(install(transaction, error)) << error;
  }
  trace.End();
  ASSERT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g), after), "");
  RecoversTo check(before, after, kNestEvery);
  ExpectNoFailure(name, CheckCrashStates(trace, std::ref(check)), check);
}

TEST(CrashSafety, APowerCutAtAnyPointOfAnUpdateLeavesTheOldOrTheNewTree) {
  testing_support::GameFolder scratch;
  testing_support::TempDir work;
  PutOldTree(work / "old");
  PutNewTree(work / "new");
  const Tree old_tree = testing_support::Snapshot(work / "old");
  const Tree new_tree = testing_support::Snapshot(work / "new");
  const std::string archive = scratch.Archive("update.zip", NewFiles(), kDeleted);
  const std::string g = scratch.path();
  PutOldTreeAfterAnEarlierUpdate(work / "old", g);
  CheckInstall("update", g, old_tree, new_tree, [&](update::Transaction& transaction, std::string& error) {
    return transaction.Stage(archive, error) && transaction.Commit(4, error);
  });
}

// A commit that fails halfway (a staged file cannot move in, after every old file has moved out
// and the folders they left were removed) undoes itself and cleans the work folder. A power cut
// anywhere in that, and again anywhere in the next start's recovery, leaves the old tree.
TEST(CrashSafety, APowerCutDuringAFailedCommitsUndoLeavesTheOldTree) {
  testing_support::GameFolder scratch;
  testing_support::TempDir work;
  PutOldTree(work / "old");
  const Tree old_tree = testing_support::Snapshot(work / "old");
  const std::string archive = scratch.Archive("update.zip", NewFiles(), kDeleted);
  const std::string g = scratch.path();
  PutOldTreeAfterAnEarlierUpdate(work / "old", g);
  const std::string blocked = update::StageDir(g) + "/maps/m3.map";
  testing_support::DiskTrace trace(g);
  {
    auto traced = Tracing(trace);
    update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string& path) {
                                     traced(call, path);
                                     return call == update::DiskCall::kRename && path == blocked ? EIO : 0;
                                   },
                                   .sleep = [](int) {}});
    update::Transaction transaction(g);
    std::string error;
    ASSERT_TRUE(transaction.Stage(archive, error)) << error;
    ASSERT_FALSE(transaction.Commit(4, error));
  }
  trace.End();
  ASSERT_EQ(testing_support::FirstDifference(testing_support::Snapshot(g), old_tree), "");
  EXPECT_TRUE(std::filesystem::is_empty(update::WorkDir(g)));
  RecoversTo check(old_tree, old_tree, kNestEvery);
  ExpectNoFailure("failed update", CheckCrashStates(trace, std::ref(check)), check);
}

TEST(CrashSafety, APowerCutAtAnyPointOfARepairLeavesTheDamagedOrTheRepairedTree) {
  testing_support::GameFolder scratch;
  testing_support::TempDir work;
  PutNewTree(work / "good");
  const Tree good = testing_support::Snapshot(work / "good");
  const std::string g = scratch.path();
  CopyTree(work / "good", g);
  testing_support::WriteText(g + "/data/a.bin", "damaged");
  std::filesystem::remove(g + "/newpack/x/y/z.bin");
  std::filesystem::remove(g + "/play.sh");
  const Tree damaged = testing_support::Snapshot(g);
  const std::string archive = scratch.Archive("game.zip", NewFiles());
  CheckInstall("repair", g, damaged, good, [&](update::Transaction& transaction, std::string& error) {
    return transaction.StageOnly(archive, {"data/a.bin", "newpack/x/y/z.bin", "play.sh"}, error) &&
           transaction.Commit(-1, error);
  });
}

TEST(CrashSafety, APowerCutLeavesTheJournalWholeOrAbsentAndTheVersionOldOrNew) {
  testing_support::GameFolder scratch;
  testing_support::TempDir work;
  const std::string g = scratch.path();
  PutOldTree(g);
  std::filesystem::create_directories(update::WorkDir(g));
  const update::Journal journal{4, false, {{'R', "data/a.bin"}, {'D', "data/b.bin"}, {'N', "newpack"}}};

  testing_support::DiskTrace trace(g);
  update::ScopedSystemCalls sys({.disk = Tracing(trace)});
  ASSERT_EQ(update::WriteJournal(g, journal), 0);
  trace.End();
  testing_support::DiskTrace version_trace(g);
  sys.hooks().disk = Tracing(version_trace);
  std::string error;
  ASSERT_TRUE(update::WriteInstalledVersion(g, 5, error)) << error;
  version_trace.End();
  sys.hooks().disk = nullptr;

  ExpectNoFailure("journal", CheckCrashStates(trace, [&](const std::string& cut) -> std::string {
    update::Journal read;
    if (!update::ReadJournal(cut, read)) return "";
    if (read.target == journal.target && !read.committed && read.changes == journal.changes) return "";
    return "a journal of " + std::to_string(read.changes.size()) + " changes";
  }));
  ExpectNoFailure("version", CheckCrashStates(version_trace, [](const std::string& cut) -> std::string {
    const int32_t version = update::ReadInstalledVersion(cut);
    return version == 3 || version == 5 ? "" : "version " + std::to_string(version);
  }));
}

}  // namespace
