#include "launcher/update/install/system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteText;

// Flushing many paths at once on several threads still reports the first failure, and a path
// that is gone is a failure, not a flush.
TEST(SyncPaths, FlushesEveryPathOrSaysWhichFailure) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back(dir / ("f" + std::to_string(i)));
    WriteText(files.back(), "bytes");
  }
  std::vector<std::string> with_a_gone_file = files;
  with_a_gone_file[25] = dir / "gone";
  const struct {
    const char* why;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    int result;
  } cases[] = {
      {"nothing", {}, {}, 0},
      {"files and their folder", files, {dir.path()}, 0},
      {"a file that is gone", with_a_gone_file, {dir.path()}, ENOENT},
      {"a folder that is gone", files, {dir / "gone"}, ENOENT},
      {"a file named as a folder", {}, {files[0]}, ENOTDIR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::SyncPaths(c.files, c.folders), c.result) << c.why;
  }
}

// A test sees every path before any flush, and its fault stops them all.
TEST(SyncPaths, TheObserverSeesEveryPathInOrderFirst) {
  TempDir dir;
  WriteText(dir / "a", "a");
  WriteText(dir / "b", "b");
  std::vector<std::string> seen;
  update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string& path) {
    seen.push_back((call == update::DiskCall::kSyncFile ? "file " : "folder ") + path);
    return path == dir / "b" ? EIO : 0;
  }});
  EXPECT_EQ(update::SyncPaths({dir / "a", dir / "b"}, {dir.path()}), EIO);
  const std::vector<std::string> want = {"file " + dir / "a", "file " + dir / "b"};
  EXPECT_EQ(seen, want);
}

}  // namespace
