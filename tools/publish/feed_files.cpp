#include "tools/publish/feed_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "launcher/platform/durable.h"
#include "launcher/update/install/system_calls.h"

namespace publish {
namespace {

int SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = platform::FlushFile(fd);
  close(fd);
  return result;
}

// The list and its signature go last, the list the very last: it is what clients read first.
int CommitRank(const std::string& name) {
  if (name == kListName) return 2;
  if (name == kSignatureName) return 1;
  return 0;
}

}  // namespace

bool ReadFile(const std::string& path, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    error = "cannot read " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  out = bytes.str();
  return true;
}

FeedWriter::FeedWriter(std::string feed) : feed_(std::move(feed)), temp_(feed_ + "/.publish-tmp") {}

FeedWriter::~FeedWriter() {
  if (lock_fd_ < 0) return;
  if (!committed_) update::RemovePath(temp_);  // failure ignored: the next release clears it
  close(lock_fd_);
}

bool FeedWriter::Begin(std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(feed_, ec);
  lock_fd_ = open(feed_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_fd_ < 0) {
    error = "cannot open the feed folder " + feed_ + ": " + std::strerror(errno);
    return false;
  }
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "another release is being written to " + feed_;
    close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  // What an interrupted release left there was never part of the feed.
  const int removed = update::RemovePath(temp_);
  if (removed != 0 || !std::filesystem::create_directory(temp_, ec)) {
    error = "cannot make " + temp_ + ": " + std::strerror(removed ? removed : ec.value());
    return false;
  }
  return true;
}

std::string FeedWriter::TempPath(const std::string& name) const { return temp_ + "/" + name; }

bool FeedWriter::Add(const std::string& name, const std::string& bytes, std::string& error) {
  const int result = update::WriteFile(TempPath(name), bytes, false);
  if (result != 0) {
    error = "cannot write " + TempPath(name) + ": " + std::strerror(result);
    return false;
  }
  Adopt(name);
  return true;
}

void FeedWriter::Adopt(const std::string& name) { names_.push_back(name); }

bool FeedWriter::Commit(std::string& error, const ProgressFn& progress) {
  std::stable_sort(names_.begin(), names_.end(), [](const std::string& a, const std::string& b) {
    return CommitRank(a) < CommitRank(b);
  });
  // Flushing a large archive takes seconds: it runs on a worker while this thread reports.
  Progress counts{"saving the feed", 0, names_.size(), 0, 0};
  std::vector<uint64_t> sizes;
  for (const std::string& name : names_) {
    std::error_code ignored;  // a file that cannot be measured counts nothing
    const uintmax_t size = std::filesystem::file_size(TempPath(name), ignored);
    counts.all_bytes += sizes.emplace_back(ignored ? 0 : static_cast<uint64_t>(size));
  }
  std::atomic<uint64_t> flushed_files{0}, flushed_bytes{0};
  int failed = 0;
  std::string failed_name;
  const auto report = [&] {
    counts.files = flushed_files;
    counts.bytes = flushed_bytes;
    if (progress) progress(counts);
  };
  const bool flushed = RunOnWorkers(
      names_.size(), 1,
      [&](size_t i) {
        if (const int result = SyncFile(TempPath(names_[i]))) {
          failed = result;
          failed_name = names_[i];
          return false;
        }
        flushed_bytes += sizes[i];
        ++flushed_files;
        return true;
      },
      report);
  if (!flushed) {
    error = "cannot flush " + TempPath(failed_name) + ": " + std::strerror(failed);
    return false;
  }
  report();
  // The old signature is kept aside until the new list is in place, so that a failed last step
  // can put it back and leave the feed serving the old list, still signed.
  const std::string signature = feed_ + "/" + kSignatureName;
  const std::string previous = TempPath("previous.sig");
  const bool kept = link(signature.c_str(), previous.c_str()) == 0;
  for (const std::string& name : names_) {
    if (const int result = update::RenamePath(TempPath(name), feed_ + "/" + name)) {
      if (name == kListName && kept) update::RenamePath(previous, signature);
      error = "cannot move " + name + " into " + feed_ + ": " + std::strerror(result);
      return false;
    }
  }
  committed_ = true;
  update::RemovePath(temp_);  // empty by now; a failure leaves an empty folder, which is harmless
  if (const int result = update::SyncFolder(feed_)) {
    error = "cannot flush the feed folder " + feed_ + ": " + std::strerror(result);
    return false;
  }
  return true;
}

}  // namespace publish
