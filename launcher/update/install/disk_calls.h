// The system calls through which the install transaction changes the disk: rename, durable
// writes, flushes, removal and the pause between attempts. They live here, in one place, so that
// tests can watch them, make them fail, kill the process between two of them, or skip a pause.
// Called from the updater worker; the test hooks are process-wide and set before any work runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace update {

// What a disk call is about to do, as told to the test observer.
enum class DiskCall {
  kWrite,       // a file is created (or truncated) and written
  kAppend,      // bytes are appended to a file
  kSyncFile,    // a written file's bytes are flushed to the device
  kSyncFolder,  // a folder's entries (renames, new names) are flushed
  kSyncAll,     // everything written on the file system is flushed
  kRename,
  kRemove,      // a file or a folder with everything in it is removed
};

// Every function returns 0 or the errno of the failure. EINTR is retried inside.

// Creates or truncates `path` and writes `bytes`; with `sync`, flushes them before closing.
int WriteFile(const std::string& path, const std::string& bytes, bool sync);
// Appends `bytes` to an existing file and flushes them before closing.
int AppendToFile(const std::string& path, const std::string& bytes);
// Cuts a file back to `length` bytes and flushes it.
int TruncateFile(const std::string& path, uint64_t length);
int SyncFolder(const std::string& folder);
// Flushes the whole file system that holds `folder` (syncfs; sync where there is none).
int SyncFileSystem(const std::string& folder);
int RenamePath(const std::string& from, const std::string& to);
// Removes a file, a symbolic link or a folder with everything in it; a missing path is success.
int RemovePath(const std::string& path);
// Sleeps for `milliseconds` (or calls the test's pause instead).
void Pause(int milliseconds);

// Tests only. The observer is called before each disk call above with what is about to happen
// and the path concerned; a non-zero result makes the call fail with that errno without touching
// the disk. An empty callable removes it.
using DiskObserver = std::function<int(DiskCall call, const std::string& path)>;
void SetDiskObserverForTests(DiskObserver observer);
// Tests only: replaces the sleep of Pause, so that retries run without waiting.
void SetPauseForTests(std::function<void(int milliseconds)> pause);

}  // namespace update
