// The file index as written by the tool and read by the launcher's repair.
#include "tools/publish/index_writer.h"

#include <gtest/gtest.h>

#include "launcher/update/feed/gunzip.h"

namespace {

TEST(IndexWriterTest, TheRepairsReaderGetsEveryLineBack) {
  using Mode = update::FileIndexEntry::Mode;
  // One entry for each mode. 5000000000 is more than 32 bits hold; cut to 32 bits it would come
  // back as 705032704.
  const std::vector<update::FileIndexEntry> entries = {
      {"Data/a b.txt", 5000000000ull, std::string(64, 'a'), "patch-2.zip", Mode::kPlain},
      {"bin/game", 0, std::string(64, 'b'), "full-1.zip", Mode::kExecutable},
      {"old.txt", 1, std::string(64, 'c'), "full-1.zip", Mode::kUnsaid}};
  // The execute bit in a fifth field, which launchers from before it skip.
  EXPECT_EQ(publish::FileIndexText(entries),
            "Data/a b.txt\t5000000000\t" + std::string(64, 'a') + "\tpatch-2.zip\t\n" +
                "bin/game\t0\t" + std::string(64, 'b') + "\tfull-1.zip\tx\n" +
                "old.txt\t1\t" + std::string(64, 'c') + "\tfull-1.zip\n");
  std::string packed, error;
  ASSERT_TRUE(publish::Gzip(publish::FileIndexText(entries), packed, error)) << error;
  std::map<std::string, update::Archive> offered = {{"patch-2.zip", {}}, {"full-1.zip", {}}};
  std::vector<update::FileIndexEntry> read;
  ASSERT_TRUE(update::ReadFileIndex(packed, offered, read, error)) << error;
  // The loop below indexes read, so a short list must end the test here.
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i].path, entries[i].path);
    EXPECT_EQ(read[i].size, entries[i].size);
    EXPECT_EQ(read[i].sha256, entries[i].sha256);
    EXPECT_EQ(read[i].archive, entries[i].archive);
    // Plain and unsaid stay apart only through the tab that ends a plain line: an empty fifth
    // field against none.
    EXPECT_EQ(read[i].mode, entries[i].mode) << entries[i].path;
  }
}

TEST(IndexWriterTest, GzipHasNoTimeOrNameAndUnpacksWhole) {
  // One repeated byte packs very small, so Gunzip has to produce far more than it is given.
  const std::string text(200000, 'i');
  std::string first, second, unpacked, error;
  ASSERT_TRUE(publish::Gzip(text, first, error)) << error;
  ASSERT_TRUE(publish::Gzip(text, second, error)) << error;
  // Two runs within the same second could agree even with a time stored, so the header bytes are
  // checked below too.
  EXPECT_EQ(first, second);
  // A gzip header is at least ten bytes long; the checks below read the first eight.
  ASSERT_GE(first.size(), 10u);
  EXPECT_EQ(first.substr(0, 3), std::string("\x1f\x8b\x08", 3));
  EXPECT_EQ(first.substr(3, 5), std::string(5, '\0'));  // no flags (so no name), time 0
  ASSERT_TRUE(update::Gunzip(first, unpacked));
  EXPECT_EQ(unpacked, text);
}

}  // namespace
