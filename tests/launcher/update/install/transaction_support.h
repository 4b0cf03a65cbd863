// Shared by the install transaction's tests: a game folder in a temporary folder, archives made
// by Python's zipfile with an optional ".update/deleted.txt", a disk hook that makes files
// "in use by another program", and a commit killed before a chosen disk call (with which calls
// such a kill must try).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/update/install/move_patiently.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/transaction.h"
#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class GameFolder {
 public:
  // In a new temporary folder of `base` (the system's temporary folder when empty).
  explicit GameFolder(const std::string& base = "") : dir_(base), game_(dir_ / "game") {
    std::filesystem::create_directories(game_);
  }
  const std::string& path() const { return game_; }
  std::string operator/(const std::string& child) const { return game_ + "/" + child; }
  void Put(const std::string& child, const std::string& text) const { WriteText(*this / child, text); }

  // An archive of `files` (name, bytes) that also deletes `deleted`, written by Python.
  std::string Archive(const std::string& name, const std::vector<PyEntry>& files,
                      const std::vector<std::string>& deleted = {}) const {
    std::vector<PyEntry> entries = files;
    if (!deleted.empty()) {
      std::string list;
      for (const std::string& path : deleted) list += path + "\n";
      entries.push_back({".update/deleted.txt", list, 8});
    }
    std::string error;
    const std::string path = dir_ / name;
    EXPECT_TRUE(WritePythonZip(path, entries, {}, error)) << error;
    return path;
  }

 private:
  TempDir dir_;
  std::string game_;
};

// A disk hook under which renaming `from` fails as a file held by another program (EBUSY)
// whenever `busy(from)` says so.
inline std::function<int(update::DiskCall, const std::string&)> InUse(
    std::function<bool(const std::string& from)> busy) {
  return [busy = std::move(busy)](update::DiskCall call, const std::string& from) {
    return call == update::DiskCall::kRename && busy(from) ? EBUSY : 0;
  };
}

// Commits `transaction` (recording `target`) in a child process that kills itself with SIGKILL
// before disk call number `kill_at` (never when it is past the last), and returns the child's
// wait status. With `tear`, the file about to be flushed (the journal draft or VERSION.new) is
// first cut in half, as a crash in the middle of writing it would leave it.
inline int CommitInChild(update::Transaction& transaction, int32_t target, size_t kill_at,
                         bool tear = false) {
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
    _exit(transaction.Commit(target, error) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Whether a kill test on a slow disk tries a kill before call `k` of a commit whose disk calls
// were `calls`: before each move (a rename, where a disk that ignores case could meet one file
// under two names) and before the call after it (what the move left, its folder pruned or made),
// and after the last call. The kills between (journal, flushes, version, clean-up) leave no
// tree of their own that a disk's spelling could change.
inline bool KillNextToAMove(const std::vector<update::DiskCall>& calls, size_t k) {
  return k >= calls.size() || calls[k] == update::DiskCall::kRename ||
         (k > 0 && calls[k - 1] == update::DiskCall::kRename);
}

}  // namespace testing_support
