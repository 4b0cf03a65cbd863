// The files of a feed on the publisher's disk: whole-file reads, and the writer that puts a
// release in place. A release is written under temporary names in FEED/.publish-tmp and moved
// into the feed only when every file is complete and flushed: archives and the file index
// first, then the signature, then the list, so that until its last step the feed serves the
// previous release. One release at a time holds the feed folder's lock. Runs on the tool's
// only thread.
#pragma once

#include <string>
#include <vector>

#include "tools/publish/progress.h"

namespace publish {

inline constexpr char kListName[] = "latest.json";
inline constexpr char kSignatureName[] = "latest.json.sig";

// Reads a whole file. False with "cannot read " + path + ": " + the system's reason.
bool ReadFile(const std::string& path, std::string& out, std::string& error);

class FeedWriter {
 public:
  explicit FeedWriter(std::string feed);
  // Removes the temporary folder unless the release was committed, and drops the lock.
  ~FeedWriter();
  FeedWriter(const FeedWriter&) = delete;
  FeedWriter& operator=(const FeedWriter&) = delete;

  // Creates the feed folder when needed, takes its lock and makes a fresh temporary folder.
  bool Begin(std::string& error);
  // Where the file `name` is written before the commit.
  std::string TempPath(const std::string& name) const;
  // Writes `bytes` as `name`.
  bool Add(const std::string& name, const std::string& bytes, std::string& error);
  // Takes a file that was written at TempPath(name) by someone else (libzip).
  void Adopt(const std::string& name);
  // Flushes every file, moves them into the feed (the list and its signature last) and flushes
  // the feed folder. On failure the files already moved stay; the list is then the old one.
  // `progress` hears "saving the feed" while the files are flushed.
  bool Commit(std::string& error, const ProgressFn& progress = nullptr);

 private:
  std::string feed_;
  std::string temp_;
  int lock_fd_ = -1;
  bool committed_ = false;
  std::vector<std::string> names_;
};

}  // namespace publish
