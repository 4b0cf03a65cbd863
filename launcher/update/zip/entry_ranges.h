// update::EntryRanges: which bytes of a zip archive a reader needs in order to copy some of its
// entries out, for a repair that fetches those bytes by range instead of the whole archive.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "launcher/update/zip/zip_reader.h"

namespace update {

struct ByteRange {
  uint64_t first = 0;   // offset of the first byte
  uint64_t length = 0;  // bytes from there on, at least 1

  uint64_t end() const { return first + length; }
  bool operator==(const ByteRange&) const = default;
};

// The ranges that hold every entry of `wanted` (pointers into `entries`) whole: each from its
// local header up to where the next entry's local header or the directory (at
// `directory_offset`) begins, since a local header's name and extra field, and a data
// descriptor after the data, may differ in length from what the directory says. Ranges in
// offset order; two closer than `gap` bytes are joined into one (a request costs more than a
// few kilobytes). False, with no ranges, when an entry's span cannot hold its local header and
// its compressed data, or lies past the directory: such an archive is fetched whole.
[[nodiscard]] bool EntryRanges(const std::vector<ZipEntry>& entries,
                               const std::vector<const ZipEntry*>& wanted,
                               uint64_t directory_offset, uint64_t gap,
                               std::vector<ByteRange>& ranges);

// The bytes `ranges` cover.
uint64_t RangeBytes(const std::vector<ByteRange>& ranges);

}  // namespace update
