// The verify command: checks a feed as the launcher will meet it. The list's signature under
// the given public key; every archive's size, SHA-256 and zip structure, read with the
// launcher's own update::ZipReader; that update::MakePlan reaches the latest version from every
// earlier version and from nothing, and that installing each plan gives the files the index
// lists; that the file index names only offered archives that hold those files. Runs on the
// tool's only thread; reads only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/progress.h"

namespace publish {

struct VerifyOptions {
  std::string feed;
  std::vector<uint8_t> public_key;  // 32 bytes
  std::string platform;  // empty: the feed's own word (this launcher's, when archives say "all")
};

struct VerifyResult {
  std::vector<std::string> problems;  // one message each; none when the feed is good
  std::string summary;                // one line on what was checked
};

// `progress` hears "checking NAME" while each archive is hashed.
VerifyResult VerifyFeed(const VerifyOptions& options, const ProgressFn& progress = nullptr);

}  // namespace publish
