// Every call the updater makes to the system that a test may need to watch, fail or skip: the
// disk calls that change files (the install's and the downloads'), the queries of sizes, folders
// and free space, the steady clock, and sleeping. They live here, in one place, so that a test can
// fail a rename, kill the process between two flushes, pretend the disk is full, run the clock
// forward or skip a wait, all through one scoped override (ScopedSystemCalls).
//
// Called from the updater worker, and from the main thread by the publisher and the app folder's
// preparation. The override is process-wide: a test installs it before any job starts and removes
// it after the last one ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace update {

// What a disk call is about to do, as told to the test's observer.
enum class DiskCall {
  kWrite,       // a file is created (or truncated) and written
  kAppend,      // bytes are appended to a file
  kSyncFile,    // a written file's bytes are flushed to the device
  kSyncFolder,  // a folder's entries (renames, new names) are flushed
  kRename,
  kRemove,      // a file or a folder with everything in it is removed
};

// The disk calls. Each returns 0 or the errno of the failure; EINTR is retried inside.

// Creates or truncates `path` and writes `bytes`; with `sync`, flushes them before closing.
int WriteFile(const std::string& path, const std::string& bytes, bool sync);
// Appends `bytes` to an existing file and flushes them before closing.
int AppendToFile(const std::string& path, const std::string& bytes);
// Replaces `path` whole, so that after a power cut it holds its old bytes or the new ones, never
// a part or nothing: `bytes` go to path + ".new", flushed, which is renamed over `path`, then
// the folder is flushed. On a failure before the rename `path` is untouched.
int ReplaceFile(const std::string& path, const std::string& bytes);
// Cuts a file back to `length` bytes and flushes it.
int TruncateFile(const std::string& path, uint64_t length);
int SyncFolder(const std::string& folder);
// Flushes the bytes of `files` and the entries of `folders`, several at a time, then the drive's
// cache once (platform::FlushToDrive, FlushDriveCache): what a commit wrote, and nothing of
// other programs. The observer is told of every path, files first, before any is flushed.
int SyncPaths(const std::vector<std::string>& files, const std::vector<std::string>& folders);
int RenamePath(const std::string& from, const std::string& to);
// Removes a file, a symbolic link or a folder with everything in it; a missing path is success.
int RemovePath(const std::string& path);

// The queries. They change nothing, so the observer is not told of them.

// The size of the file at `path` (links followed); -1 when there is none or it cannot be read.
int64_t FileSize(const std::string& path);
// True when `path` is a folder or a link to one.
bool FolderExists(const std::string& path);
// The bytes of `folder`'s volume available to this user. False when they cannot be read.
bool FreeSpace(const std::string& folder, uint64_t& bytes);

// Time.

// Seconds of a steady clock (the progress clock, the rate meter's time, a transfer's pacing).
double SteadySeconds();
// Sleeps for `milliseconds`: a pause between two attempts at a move, a step of a wait before a
// download is tried again, the pacing of a rate-limited transfer.
void Sleep(int milliseconds);

// Tests only: what replaces the system while a ScopedSystemCalls lives. Each empty member leaves
// its calls to the system.
struct SystemCallHooks {
  // Called before each disk call with what is about to happen and the path concerned (the
  // source of a rename); a non-zero result makes the call fail with that errno without touching
  // the disk. A file "in use by another program" is a rename failing with EBUSY.
  std::function<int(DiskCall call, const std::string& path)> disk = nullptr;
  std::function<bool(const std::string& folder, uint64_t& bytes)> free_space = nullptr;
  std::function<double()> clock = nullptr;
  std::function<void(int milliseconds)> sleep = nullptr;
};

// Tests only: installs `hooks` for its lifetime and puts back what was there before. Members can
// be changed through hooks() while no job runs (between the steps of a test).
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCallHooks hooks = {});
  ~ScopedSystemCalls();
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

  SystemCallHooks& hooks();

 private:
  SystemCallHooks previous_;
};

}  // namespace update
