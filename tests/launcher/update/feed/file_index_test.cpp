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

// "path|size|sha256|archive|mode", the mode as x (executable), - (plain) or ? (unsaid).
std::string Describe(const std::vector<FileIndexEntry>& entries) {
  std::string text;
  for (const FileIndexEntry& e : entries) {
    const char* mode = e.mode == FileIndexEntry::Mode::kExecutable ? "x"
                       : e.mode == FileIndexEntry::Mode::kPlain    ? "-"
                                                                   : "?";
    text += e.path + "|" + std::to_string(e.size) + "|" + e.sha256 + "|" + e.archive + "|" +
            mode + "\n";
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
    "Data/a.bin|12|AAAA|full.zip|?\n"
    "Data/b.bin|7|bbbb|p1.zip|?\n"
    "Data/c.bin|5|cccc|p1.zip|?\n"
    "Data/g.bin|12|iiii|full.zip|?\n"
    "Data/h.bin|0|jjjj|full.zip|?\n";

TEST_F(FileIndexTest, ReadsUsableLinesAndSkipsTheRest) {
  std::vector<FileIndexEntry> entries(3);
  std::string error;
  ASSERT_TRUE(update::ReadFileIndex(kIndex, offered_, entries, error)) << error;
  EXPECT_EQ(Describe(entries), kExpected);
}

// The fifth field signs the execute bit. A launcher from before it read each line up to the
// fourth tab, so the first four fields must come out the same with it as without it.
TEST_F(FileIndexTest, TheFifthFieldGivesTheExecuteBit) {
  const char* const index =
      "bin/run.sh\t3\taaaa\tp1.zip\tx\n"        // executable
      "Data/a.bin\t3\tbbbb\tp1.zip\t\n"         // not executable
      "bin/b.sh\t3\tcccc\tp1.zip\tx\r\n"       // Windows line end after the field
      "Data/b.bin\t3\tdddd\tp1.zip\t\r\n"      // the same, empty field
      "Data/c.bin\t3\teeee\tp1.zip\n"          // an older index: no fifth field
      "Data/d.bin\t3\tffff\tp1.zip\r\n"        // the same, Windows line end
      "bin/c.sh\t3\tgggg\tp1.zip\tx\tlater\n"  // a later field after it is ignored
      "Data/e.bin\t3\thhhh\tp1.zip\ty\n"        // a flag this launcher does not know
      "Data/f.bin\t3\tiiii\tp1.zip\tX\n";       // letters are exact
  std::vector<FileIndexEntry> entries;
  std::string error;
  ASSERT_TRUE(update::ReadFileIndex(index, offered_, entries, error)) << error;
  EXPECT_EQ(Describe(entries),
            "bin/run.sh|3|aaaa|p1.zip|x\n"
            "Data/a.bin|3|bbbb|p1.zip|-\n"
            "bin/b.sh|3|cccc|p1.zip|x\n"
            "Data/b.bin|3|dddd|p1.zip|-\n"
            "Data/c.bin|3|eeee|p1.zip|?\n"
            "Data/d.bin|3|ffff|p1.zip|?\n"
            "bin/c.sh|3|gggg|p1.zip|x\n"
            "Data/e.bin|3|hhhh|p1.zip|?\n"
            "Data/f.bin|3|iiii|p1.zip|?\n");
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
