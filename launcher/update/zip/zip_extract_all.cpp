// ZipReader::ExtractAll: many entries written below one folder by a pool of extraction workers.
// The calling thread creates every folder first, then only polls for progress and cancellation;
// each worker has its own archive stream and write buffer and shares only the counters below.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "launcher/update/zip/zip_bytes.h"
#include "launcher/update/zip/zip_reader.h"

namespace update {
namespace {

constexpr size_t kWriteBuffer = 1 << 20;
constexpr size_t kDirectWrite = 32 << 10;  // pieces at least this large skip the buffer
constexpr size_t kEntriesForOneWorker = 128;
constexpr size_t kEntriesPerWorker = 64;
constexpr int kMostDefaultThreads = 8;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// What the workers share. The first failure's message is written once, by whoever sets
// `failed` first; everything else is atomic.
struct Shared {
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{0};
  std::atomic<bool> failed{false};
  std::atomic<int> live{0};
  std::mutex lock;  // guards message, and pairs with `ended` to wake the polling thread
  std::condition_variable ended;
  std::string message;

  void Fail(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    if (failed.exchange(true)) return;
    message = text;
  }
};

// An output file written through the worker's buffer; remembers whether any write failed.
class OutputFile {
 public:
  explicit OutputFile(std::vector<char>& buffer) : buffer_(buffer) {}
  bool Open(const std::string& path) {
    do {
      fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    used_ = 0;
    write_failed_ = fd_ < 0;
    return fd_ >= 0;
  }
  bool Append(const char* bytes, size_t length) {
    // A large piece goes straight from where inflate just made it, still in the processor's
    // cache: gathered into 1 MiB writes first, the kernel's copy of a large file cost five
    // times as much system time. The buffer gathers the small pieces of small files.
    if (length >= kDirectWrite) return Flush() && WriteOut(bytes, length);
    if (used_ + length > buffer_.size() && !Flush()) return false;
    if (length >= buffer_.size()) return WriteOut(bytes, length);
    std::memcpy(buffer_.data() + used_, bytes, length);
    used_ += length;
    return true;
  }
  bool Flush() {
    const bool ok = WriteOut(buffer_.data(), used_);
    used_ = 0;
    return ok;
  }
  // Ignored when it fails: the file keeps the archive's bytes, only not the execute bit.
  void AddExecute() {
    struct stat info;
    if (fstat(fd_, &info) == 0) fchmod(fd_, (info.st_mode & 07777) | 0111);
  }
  // False when closing failed (some file systems report a failed write only here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || errno == EINTR;
  }
  bool write_failed() const { return write_failed_; }

 private:
  bool WriteOut(const char* bytes, size_t length) {
    while (length > 0 && !write_failed_) {
      const ssize_t n = write(fd_, bytes, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) write_failed_ = true;
      else bytes += n, length -= static_cast<size_t>(n);
    }
    return !write_failed_;
  }

  std::vector<char>& buffer_;
  int fd_ = -1;
  size_t used_ = 0;
  bool write_failed_ = false;
};

// One entry to its file; the failure's message when it fails, "" otherwise.
std::string ExtractOne(std::FILE* archive, const ZipEntry& entry, const std::string& file,
                       OutputFile& out) {
  if (!out.Open(file)) return "cannot write " + file + " (disk full?)";
  std::string copy_error;
  const bool copied = ZipReader::CopyFrom(
      archive, entry, [&out](const char* bytes, size_t length) { return out.Append(bytes, length); },
      copy_error);
  const bool flushed = copied && out.Flush();
  if (flushed && entry.IsExecutable()) out.AddExecute();
  const bool closed = out.Close();
  if (out.write_failed()) return "cannot write " + file + " (disk full?)";
  if (!copied) return copy_error;
  if (!closed) return "cannot write " + file;
  return "";
}

void Work(const std::string& archive_path, const std::vector<const ZipEntry*>& entries,
          const std::string& folder, Shared& shared) {
  const zip_bytes::File archive(std::fopen(archive_path.c_str(), "rb"));
  if (!archive) {
    shared.Fail("cannot open " + archive_path);
    return;
  }
  std::vector<char> buffer(kWriteBuffer);
  OutputFile out(buffer);
  while (!shared.failed.load()) {
    const size_t n = shared.next.fetch_add(1);
    if (n >= entries.size()) return;
    const std::string message = ExtractOne(archive.get(), *entries[n], folder + "/" + entries[n]->name, out);
    if (!message.empty()) {
      shared.Fail(message);
      return;
    }
    shared.done.fetch_add(1);
  }
}

// Every parent folder of every entry, in sorted order, so that workers never create folders.
void CreateFolders(const std::vector<const ZipEntry*>& entries, const std::string& folder) {
  std::set<std::string> parents;
  for (const ZipEntry* entry : entries) {
    const size_t slash = entry->name.rfind('/');
    if (slash != std::string::npos) parents.insert(entry->name.substr(0, slash));
  }
  std::error_code ignored;  // a folder that cannot be made fails its files' writes instead
  std::filesystem::create_directories(folder, ignored);
  for (const std::string& parent : parents) {
    std::filesystem::create_directories(folder + "/" + parent, ignored);
  }
}

// Polls the workers every 20 ms until all have ended, reporting progress while nothing failed;
// a progress callable that answers false cancels.
void Supervise(Shared& shared, uint64_t total, const ZipReader::Progress& progress) {
  std::unique_lock<std::mutex> guard(shared.lock);
  while (shared.live.load() > 0) {
    shared.ended.wait_for(guard, kPollInterval, [&] { return shared.live.load() == 0; });
    if (shared.live.load() == 0 || shared.failed.load() || !progress) continue;
    guard.unlock();
    if (!progress(shared.done.load(), total)) shared.Fail("cancelled");
    guard.lock();
  }
}

}  // namespace

int ZipReader::DefaultThreadLimit() {
  const unsigned processors = std::thread::hardware_concurrency();  // 0 when unknown
  return std::clamp(static_cast<int>(processors == 0 ? 2 : processors), 2, kMostDefaultThreads);
}

int ZipReader::WorkerCount(size_t entry_count, int thread_limit) {
  const size_t wanted = entry_count < kEntriesForOneWorker ? 1 : entry_count / kEntriesPerWorker;
  return static_cast<int>(std::min<size_t>(wanted, static_cast<size_t>(std::max(thread_limit, 1))));
}

bool ZipReader::ExtractAll(const std::vector<const ZipEntry*>& entries, const std::string& folder,
                           std::string& error, const Progress& progress, int threads) const {
  CreateFolders(entries, folder);
  const int limit = threads >= 1 ? threads : DefaultThreadLimit();
  const int count = WorkerCount(entries.size(), limit);
  Shared shared;
  shared.live = count;
  std::vector<std::thread> workers;
  for (int i = 0; i < count; ++i) {
    workers.emplace_back([&] {
      Work(path_, entries, folder, shared);
      std::lock_guard<std::mutex> guard(shared.lock);
      if (--shared.live == 0) shared.ended.notify_all();
    });
  }
  Supervise(shared, entries.size(), progress);
  for (std::thread& worker : workers) worker.join();
  if (shared.failed.load()) {
    error = shared.message;
    return false;
  }
  if (progress) progress(entries.size(), entries.size());
  return true;
}

}  // namespace update
