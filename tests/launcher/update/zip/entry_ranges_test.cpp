#include "launcher/update/zip/entry_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace update {
namespace {

// Four entries laid out one after another, as a writer puts them: local header (30 bytes and
// the name), then the data. The directory starts at 10,000.
std::vector<ZipEntry> Layout() {
  std::vector<ZipEntry> entries(4);
  const uint64_t starts[] = {0, 1000, 1100, 9000};
  const uint64_t compressed[] = {900, 60, 7000, 900};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].name = "e" + std::to_string(i);
    entries[i].local_header_offset = starts[i];
    entries[i].compressed_size = compressed[i];
  }
  return entries;
}

TEST(EntryRanges, EachEntryRunsToTheNextStartAndNeighboursJoin) {
  const std::vector<ZipEntry> entries = Layout();
  struct Case {
    const char* what;
    std::vector<size_t> wanted;
    uint64_t gap;
    std::vector<ByteRange> ranges;
  };
  const Case cases[] = {
      {"one entry, up to its neighbour", {1}, 0, {{1000, 100}}},
      {"the last entry runs to the directory", {3}, 0, {{9000, 1000}}},
      {"adjacent entries are one range", {0, 1}, 0, {{0, 1100}}},
      {"asked out of order, given in offset order", {3, 0}, 0, {{0, 1000}, {9000, 1000}}},
      {"a gap wider than allowed keeps them apart", {1, 3}, 7899, {{1000, 100}, {9000, 1000}}},
      {"a gap within the allowance is fetched too", {1, 3}, 7900, {{1000, 9000}}},
      {"the same entry twice is fetched once", {2, 2}, 0, {{1100, 7900}}},
  };
  for (const Case& c : cases) {
    std::vector<const ZipEntry*> wanted;
    for (size_t i : c.wanted) wanted.push_back(&entries[i]);
    std::vector<ByteRange> ranges;
    ASSERT_TRUE(EntryRanges(entries, wanted, 10000, c.gap, ranges)) << c.what;
    EXPECT_EQ(ranges, c.ranges) << c.what;
  }
}

// A hostile or broken directory must not make the repair fetch less than the entry needs (the
// copy would then be read with holes in it) or point past the directory.
TEST(EntryRanges, ASpanThatCannotHoldItsEntryIsRefused) {
  struct Case {
    const char* what;
    uint64_t offset;
    uint64_t compressed;
  };
  const Case cases[] = {
      {"data longer than the span", 1000, 71},
      {"no room for the local header", 1090, 0},
      {"starts at the directory", 10000, 0},
      {"starts past the directory", 12000, 0},
  };
  for (const Case& c : cases) {
    std::vector<ZipEntry> entries = Layout();
    entries[1].local_header_offset = c.offset;
    entries[1].compressed_size = c.compressed;
    std::vector<ByteRange> ranges{{1, 1}};
    EXPECT_FALSE(EntryRanges(entries, {&entries[1]}, 10000, 0, ranges)) << c.what;
    EXPECT_TRUE(ranges.empty()) << c.what;
  }
  EXPECT_EQ(RangeBytes({{0, 10}, {20, 5}}), 15u);
}

}  // namespace
}  // namespace update
