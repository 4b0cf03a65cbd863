// An update feed as published so far, read back the way the launcher reads it: the signed list,
// the file index of the latest version and the paths of every earlier one. The release command
// builds the next version on it; nothing here writes. Runs on the tool's only thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/update/feed/manifest.h"

namespace publish {

// One file of the latest published version, from the file index and the archive it names.
struct PublishedFile {
  uint64_t size = 0;
  std::string sha256;
  std::string archive;      // an archive that holds the file's current bytes
  bool executable = false;  // from that archive's entry
};

struct Feed {
  bool exists = false;  // the folder holds a latest.json
  std::string list_text;
  update::Manifest manifest;
  std::string platform = "all";  // the platform word every archive of the feed carries
  std::map<std::string, PublishedFile> files;  // the latest version's files, by path
  std::set<std::string> history;  // every path that any published version held
};

// Reads the feed in `folder`. A folder without latest.json (or no folder) is a feed not yet
// begun. Otherwise the list must carry a valid signature under `public_key`, and the file index
// and the archives it names must agree with the list, or no release can be built on it.
bool LoadFeed(const std::string& folder, const std::vector<uint8_t>& public_key, Feed& feed,
              std::string& error);

// The platform word that MakePlan and OfferedArchives should be given for a feed's word: "all"
// serves every launcher, so this launcher's own word stands for it.
std::string PlanPlatform(const std::string& feed_platform);

}  // namespace publish
