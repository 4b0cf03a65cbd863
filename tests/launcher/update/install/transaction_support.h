// Shared by the install transaction's tests: a game folder in a temporary folder, archives made
// by Python's zipfile with an optional ".update/deleted.txt", and a disk hook that makes files
// "in use by another program".
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "launcher/update/install/move_patiently.h"
#include "launcher/update/install/system_calls.h"
#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class GameFolder {
 public:
  GameFolder() : game_(dir_ / "game") { std::filesystem::create_directories(game_); }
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

}  // namespace testing_support
