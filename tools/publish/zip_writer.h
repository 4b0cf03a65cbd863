// Writes the feed's zip archives with libzip, in the one shape that update::ZipReader and the
// install transaction expect: deflated files only (no folder entries, no links), Unix modes
// 0644 or 0755, a fixed time stamp, entries in the order given. The same entries therefore
// always give the same bytes. Zip64 records are added by libzip when sizes or counts need
// them. Called by the release command on its own thread; entries are compressed on worker
// threads of WriteZip's own, joined before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/progress.h"

namespace publish {

struct ZipItem {
  std::string name;    // the entry's name, stored as given
  std::string source;  // the file whose bytes it holds; empty: `bytes` are used instead
  std::string bytes;
  bool executable = false;
};

// Compression levels: 1 is the fastest, 9 (the default) the smallest. Levels 1 to 3 deflate with
// ISA-L where the build has it (raw_deflate.h), the others with zlib.
inline constexpr int kFastestLevel = 1;
inline constexpr int kSmallestLevel = 9;

// Writes `items` into a new archive at `path` (replacing any file there), deflated at `level`
// (1 to 9). Runs of neighbouring items are deflated into part files beside `path`, on `threads`
// workers at once (below 1: one per processor, at most 8), and libzip then copies each entry's
// deflated bytes into the archive as they are: the bytes are the same whatever the thread count.
// `progress` counts the items and their bytes compressed ("compressing"), then the items copied
// into the archive and their bytes ("writing"). False with a message naming the archive and the
// reason; no part file is left.
bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, std::string& error,
              int level = kSmallestLevel, int threads = 1, const ProgressFn& progress = nullptr);

}  // namespace publish
