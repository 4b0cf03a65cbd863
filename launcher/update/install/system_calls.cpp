/*
 * Wraps the POSIX and standard library calls that change, flush and measure the disk, plus the
 * clock and the sleep. Calls that change or flush the disk first ask the observer hook, whose
 * non-zero answer is returned as the errno before anything is touched; free space, clock and sleep
 * are replaced outright by their hooks. Single writes flush through one descriptor, while
 * SyncPaths spreads a batch over threads and ends with one drive cache flush.
 */
#include "launcher/update/install/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/platform/durable.h"

namespace update {
namespace {

// One set of hooks for the whole process, made on first use. No lock guards it, so swap hooks only
// while no other thread is inside these functions.
SystemCallHooks& Hooks() {
  static SystemCallHooks hooks;
  return hooks;
}

int Observe(DiskCall call, const std::string& path) {
  const auto& observer = Hooks().disk;
  return observer ? observer(call, path) : 0;
}

// A write may take fewer bytes than offered: if 4 of 10 are taken, the next call starts at byte 4
// with 6 left.
int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error becomes EIO, since repeating it could loop
    // forever.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int SyncDescriptor(int fd, const std::string& path) {
  if (const int fault = Observe(DiskCall::kSyncFile, path)) return fault;
  return platform::FlushFile(fd);
}

// Writes and optionally flushes through an open descriptor, then closes it; the first failure
// wins, and a failed close counts (on some file systems it reports a failed write).
int WriteAndClose(int fd, const std::string& path, const std::string& bytes, bool sync) {
  int result = WriteAll(fd, bytes);
  if (result == 0 && sync) result = SyncDescriptor(fd, path);
  // An interrupted close is not repeated: the descriptor may already be released, and its number
  // reused by another thread.
  if (close(fd) != 0 && result == 0 && errno != EINTR) result = errno;
  return result;
}

int OpenFolder(const std::string& folder) {
  int fd;
  do {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int WriteFile(const std::string& path, const std::string& bytes, bool sync) {
  if (const int fault = Observe(DiskCall::kWrite, path)) return fault;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return WriteAndClose(fd, path, bytes, sync);
}

// Without O_CREAT a missing file fails with ENOENT instead of starting a new one.
int AppendToFile(const std::string& path, const std::string& bytes) {
  if (const int fault = Observe(DiskCall::kAppend, path)) return fault;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno;
  return WriteAndClose(fd, path, bytes, true);
}

// Readers see the old contents or the new, never a part. An error from the last step, the folder
// flush, comes after the new file is already in place.
int ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::string draft = path + ".new";
  int result = WriteFile(draft, bytes, true);
  if (result == 0) result = RenamePath(draft, path);
  if (result != 0) {
    RemovePath(draft);  // ignored: a draft left over is written afresh by the next call
    return result;
  }
  return SyncFolder(std::filesystem::path(path).parent_path().string());
}

// The observer sees kWrite and then kSyncFile. A length beyond the current size would extend the
// file with zeros.
int TruncateFile(const std::string& path, uint64_t length) {
  if (const int fault = Observe(DiskCall::kWrite, path)) return fault;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
  if (result == 0) result = SyncDescriptor(fd, path);
  close(fd);
  return result;
}

int SyncFolder(const std::string& folder) {
  if (const int fault = Observe(DiskCall::kSyncFolder, folder)) return fault;
  const int fd = OpenFolder(folder);
  if (fd < 0) return errno;
  const int result = platform::FlushFile(fd);
  close(fd);
  return result;
}

namespace {

// The file system groups flushes that wait together; a thread is worth starting only for a few.
constexpr size_t kFlushThreads = 128;
constexpr size_t kFlushesPerThread = 16;

int OpenForFlush(const std::string& path, bool folder) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int SyncPaths(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
  const size_t total = files.size() + folders.size();
  auto path_of = [&](size_t k) -> const std::string& {
    return k < files.size() ? files[k] : folders[k - files.size()];
  };
  // The observer hears of every path here, on the calling thread, before the first flush; one
  // fault therefore stops the whole batch, and the hook is not called from the workers.
  for (size_t k = 0; k < total; ++k) {
    const DiskCall call = k < files.size() ? DiskCall::kSyncFile : DiskCall::kSyncFolder;
    if (const int fault = Observe(call, path_of(k))) return fault;
  }
  std::atomic<size_t> next{0};
  std::atomic<int> failure{0};
  auto flush_some = [&] {
    // The atomic increment hands each index to one thread only. After a failure, threads finish
    // the flush in hand and take no more.
    for (size_t k; (k = next++) < total && failure == 0;) {
      const int fd = OpenForFlush(path_of(k), k >= files.size());
      int result = fd < 0 ? errno : platform::FlushToDrive(fd);
      if (fd >= 0) close(fd);
      int none = 0;
      // Only the first failure is stored; the exchange does nothing once the value is no longer 0.
      if (result != 0) failure.compare_exchange_strong(none, result);
    }
  };
  std::vector<std::thread> workers;
  // Rounded up, and the caller counts as one: 40 paths give 3, so two workers start. The cap is
  // reached at 2,033 paths.
  const size_t threads = std::min(kFlushThreads, (total + kFlushesPerThread - 1) / kFlushesPerThread);
  for (size_t t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(flush_some);
    } catch (const std::system_error&) {
      break;  // the system allows no more threads: those started and this one do the rest
    }
  }
  flush_some();
  for (std::thread& worker : workers) worker.join();
  // An empty batch must leave here, because path_of(0) below would index an empty vector.
  if (failure != 0 || total == 0) return failure;
  // Runs once, after all workers have joined, through the first path given: a file if there are
  // any, otherwise a folder.
  const int fd = OpenForFlush(path_of(0), files.empty());
  if (fd < 0) return errno;
  const int result = platform::FlushDriveCache(fd);
  close(fd);
  return result;
}

// The observer is told only the old path. An existing file at the new path is replaced in one
// step.
int RenamePath(const std::string& from, const std::string& to) {
  if (const int fault = Observe(DiskCall::kRename, from)) return fault;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemovePath(const std::string& path) {
  if (const int fault = Observe(DiskCall::kRemove, path)) return fault;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return ec ? ec.value() : 0;
}

// Follows symbolic links; -1 stands for any failure, so it cannot be confused with an empty file's
// 0.
int64_t FileSize(const std::string& path) {
  struct stat info;
  int result;
  do {
    result = stat(path.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// A symbolic link that leads to a folder counts as one here.
bool FolderExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FreeSpace(const std::string& folder, uint64_t& bytes) {
  if (const auto& space = Hooks().free_space) return space(folder, bytes);
  struct statvfs info;
  int result;
  do {
    result = statvfs(folder.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  // f_bavail leaves out blocks reserved for the superuser. Widening comes before the product:
  // 2,000,000 blocks of 4,096 bytes exceed 32 bits.
  bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return true;
}

// Only the difference between two readings has meaning; changes to the system's date do not affect
// it.
double SteadySeconds() {
  if (const auto& clock = Hooks().clock) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Sleep(int milliseconds) {
  if (const auto& sleep = Hooks().sleep) {
    sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Installs the new hooks and saves the former ones in one step, so scopes can nest.
ScopedSystemCalls::ScopedSystemCalls(SystemCallHooks hooks)
    : previous_(std::exchange(Hooks(), std::move(hooks))) {}

// Nested scopes must end in reverse order, or an outer set would be put back too early.
ScopedSystemCalls::~ScopedSystemCalls() { Hooks() = std::move(previous_); }

// The live hooks, not the saved ones, so a test can alter them while the scope lasts.
SystemCallHooks& ScopedSystemCalls::hooks() { return Hooks(); }

}  // namespace update
