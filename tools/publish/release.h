// The release command: publishes the complete new version of a game into a feed. It compares
// the game folder with the feed's latest version, writes the patch archive (new and changed
// files, ".update/deleted.txt" for removed ones), a full install when asked or when the feed is
// new, the new file index and the new signed list; the feed changes only once all of it is
// complete. Runs on the tool's only thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/progress.h"

namespace publish {

struct ReleaseOptions {
  std::string feed;      // the feed folder; made when missing
  std::string game;      // the complete new version of the game
  std::string key_file;  // the secret key that keygen wrote
  int32_t version = 0;   // the latest version + 1, or any version from 1 for a new feed
  std::string label;
  std::string note;
  std::string date;
  std::string platform;      // empty: the feed's word; "all" for a new feed
  std::string base_url;      // used when set_base_url; otherwise the feed's stays
  bool set_base_url = false;
  bool full = false;         // also publish a full install (always done for a new feed)
  bool include_update_ini = false;  // publish a top-level update.ini (left out by default)
  int level = 9;             // zlib's compression level for the archives, 1 (fastest) to 9
  int threads = 0;           // workers hashing and compressing; below 1: one per processor
  ProgressFn progress;       // hashing the game, then each archive; none: silent
  int64_t issued = 0;        // the list's stamp; 0: `now`, raised above the feed's when needed
  int64_t now = 0;           // seconds since 1970, from the caller's clock
};

// Publishes one version. `report` receives lines for the terminal (never the key). On failure
// the feed is as it was and `error` says why.
bool Release(const ReleaseOptions& options, std::vector<std::string>& report, std::string& error);

// The sign command: signs the feed's latest.json again, for example after the last step of a
// release was interrupted, or with a new key. The list must parse as the launcher reads it.
bool SignFeed(const std::string& feed, const std::string& key_file, std::string& error);

}  // namespace publish
