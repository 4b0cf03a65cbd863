#include "launcher/update/feed/file_index.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>
#include <string>

#include "tests/launcher/update/feed/deflate_support.h"

namespace {

using update::Archive;
using update::FileIndexEntry;
using update::Manifest;

Archive A(const std::string& file, uint64_t size, const std::string& platform = "all") {
  Archive a;
  a.file = file;
  a.size = size;
  a.platform = platform;
  return a;
}

std::string Gzip(const std::string& data) { return testing_support::Deflate(data, 31); }

std::string Describe(const std::vector<FileIndexEntry>& entries) {
  std::string text;
  for (const FileIndexEntry& e : entries) {
    text += e.path + "|" + std::to_string(e.size) + "|" + e.sha256 + "|" + e.archive + "\n";
  }
  return text;
}

class FileIndexTest : public ::testing::Test {
 protected:
  FileIndexTest() {
    Manifest m;
    m.full_archives = {A("full.zip", 1), A("full-win.zip", 2, "windows")};
    m.patches.resize(1);
    m.patches[0].archives = {A("p1.zip", 3), A("full.zip", 99)};
    offered_ = update::OfferedArchives(m, "mac");
  }
  std::map<std::string, Archive> offered_;
};

TEST_F(FileIndexTest, OffersThisPlatformsArchivesAndKeepsTheFirstOfOneName) {
  ASSERT_EQ(offered_.size(), 2u);
  EXPECT_EQ(offered_.at("full.zip").size, 1u);  // the full install's, met first
  EXPECT_EQ(offered_.count("p1.zip"), 1u);
  EXPECT_EQ(offered_.count("full-win.zip"), 0u);
}

// One line of each kind, with what is wrong with those that are skipped.
const char* const kIndex =
    "Data/a.bin\t12\tAAAA\tfull.zip\n"
    "Data/b.bin\t7\tbbbb\tp1.zip\r\n"            // Windows line end
    "Data/c.bin\t5\tcccc\tp1.zip\textra\tmore\n"  // text after a fourth tab is ignored
    "Data/d.bin\t5\tdddd\n"                      // only three fields
    "\n"                                         // empty line
    "../escape.bin\t1\teeee\tp1.zip\n"           // unsafe path
    ".updater/journal.txt\t1\tffff\tp1.zip\n"    // the updater's own folder
    "Data/e.bin\t1\tgggg\tfull-win.zip\n"        // an archive for another platform
    "Data/f.bin\t1\thhhh\tunknown.zip\n"         // an archive the list does not offer
    "Data/g.bin\t12x\tiiii\tfull.zip\n"          // size read up to the first non-digit
    "Data/h.bin\t\tjjjj\tfull.zip";              // no size at all, no final line feed

const char* const kExpected =
    "Data/a.bin|12|AAAA|full.zip\n"
    "Data/b.bin|7|bbbb|p1.zip\n"
    "Data/c.bin|5|cccc|p1.zip\n"
    "Data/g.bin|12|iiii|full.zip\n"
    "Data/h.bin|0|jjjj|full.zip\n";

TEST_F(FileIndexTest, ReadsUsableLinesAndSkipsTheRest) {
  std::vector<FileIndexEntry> entries(3);
  std::string error;
  ASSERT_TRUE(update::ReadFileIndex(kIndex, offered_, entries, error)) << error;
  EXPECT_EQ(Describe(entries), kExpected);
}

TEST_F(FileIndexTest, GzipAndPlainGiveTheSameEntries) {
  std::vector<FileIndexEntry> entries;
  std::string error;
  ASSERT_TRUE(update::ReadFileIndex(Gzip(kIndex), offered_, entries, error)) << error;
  EXPECT_EQ(Describe(entries), kExpected);
}

TEST_F(FileIndexTest, DamagedGzipIsRefused) {
  std::string damaged = Gzip(kIndex);
  damaged.resize(damaged.size() / 2);
  std::vector<FileIndexEntry> entries;
  std::string error;
  EXPECT_FALSE(update::ReadFileIndex(damaged, offered_, entries, error));
  EXPECT_EQ(error, "the file list is damaged (its gzip data does not unpack)");
  EXPECT_FALSE(update::ReadFileIndex("\x1F\x8B not really gzip", offered_, entries, error));
}

TEST_F(FileIndexTest, SizesTooLargeForSixtyFourBitsStopAtTheLargest) {
  std::vector<FileIndexEntry> entries;
  std::string error;
  ASSERT_TRUE(update::ReadFileIndex("a\t99999999999999999999999\th\tp1.zip\n"
                                    "b\t18446744073709551615\th\tp1.zip\n",
                                    offered_, entries, error));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].size, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(entries[1].size, std::numeric_limits<uint64_t>::max());
}

}  // namespace
