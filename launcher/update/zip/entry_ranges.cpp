/*
 * Measures a span for each wanted entry against the sorted starts of all entries, then folds the
 * spans into ranges. Spans gather in a local list, so a rejected entry leaves `ranges` empty.
 */
#include "launcher/update/zip/entry_ranges.h"

#include <algorithm>

namespace update {
namespace {

constexpr uint64_t kLocalHeaderBytes = 30;

}  // namespace

bool EntryRanges(const std::vector<ZipEntry>& entries, const std::vector<const ZipEntry*>& wanted,
                 uint64_t directory_offset, uint64_t gap, std::vector<ByteRange>& ranges) {
  ranges.clear();
  std::vector<uint64_t> starts;
  starts.reserve(entries.size() + 1);
  for (const ZipEntry& entry : entries) starts.push_back(entry.local_header_offset);
  starts.push_back(directory_offset);
  std::sort(starts.begin(), starts.end());
  std::vector<ByteRange> spans;
  for (const ZipEntry* entry : wanted) {
    const uint64_t first = entry->local_header_offset;
    if (first >= directory_offset) return false;
    // The next start past this one; the directory's own offset is always among them.
    const uint64_t end = *std::upper_bound(starts.begin(), starts.end(), first);
    const uint64_t length = end - first;
    // Testing the header first keeps the subtraction from wrapping, and adding nothing to
    // `compressed_size` avoids overflow: a length of 130 admits at most 100 compressed bytes.
    if (length < kLocalHeaderBytes || length - kLocalHeaderBytes < entry->compressed_size) {
      return false;
    }
    spans.push_back({first, length});
  }
  // The merge below looks only at the last range, so spans must come in offset order.
  std::sort(spans.begin(), spans.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  for (const ByteRange& span : spans) {
    // With `gap` 10 and a range ending at 100, a span at 110 joins and one at 111 starts anew.
    if (!ranges.empty() && span.first <= ranges.back().end() + gap) {
      // The same entry twice (duplicate names in `wanted`) or a neighbour close enough.
      ranges.back().length = std::max(ranges.back().end(), span.end()) - ranges.back().first;
      continue;
    }
    ranges.push_back(span);
  }
  return true;
}

// Overlapping ranges would be counted twice; those from EntryRanges never overlap.
uint64_t RangeBytes(const std::vector<ByteRange>& ranges) {
  uint64_t total = 0;
  for (const ByteRange& range : ranges) total += range.length;
  return total;
}

}  // namespace update
