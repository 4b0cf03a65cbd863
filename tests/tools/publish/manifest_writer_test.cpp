// The update list as written by the tool and read by the launcher: every field comes back, and
// texts with quotes, control characters and non-ASCII letters survive.
#include "tools/publish/manifest_writer.h"

#include <gtest/gtest.h>

namespace {

// Each archive gets the same size, file count and unpacked size, which lets the reading test
// compare them with constants.
update::Archive A(const std::string& file, const std::string& platform = "all") {
  update::Archive archive;
  archive.file = file;
  archive.sha256 = std::string(64, 'a');
  archive.platform = platform;
  archive.size = 5000000000ull;  // past 32 bits
  archive.files = 12;
  archive.unpacked = 99;
  return archive;
}

// The list mixes full and sparse entries: version 2 has empty texts and no archives, and must
// still come back as a patch.
TEST(ManifestWriterTest, EveryFieldReadsBackAsWritten) {
  update::Manifest list;
  list.latest = 3;
  list.min_launcher = 1;
  list.issued = 1765000000;
  list.base_url = "https://example.invalid/updates";
  list.patches.push_back({1, "first \"quoted\" note\nsecond line\ttab \x01 \\", "2026-01-01",
                          "Caf\xc3\xa9 \xe2\x9c\x93", {A("full-1.zip")}});
  list.patches.push_back({2, "", "", "", {}});
  list.patches.push_back({3, "n", "d", "l", {A("patch-3.zip", "mac"), A("patch-3b.zip")}});
  // Just this archive has an address of its own; the others must read back with an empty one.
  list.patches[2].archives[1].url = "https://mirror.invalid/patch-3b.zip";
  list.full_base = 3;
  list.full_archives = {A("full-3.zip")};
  list.files_index = A("files-3.tsv.gz");
  update::Manifest read;
  std::string error;
  ASSERT_TRUE(update::ParseManifest(publish::ManifestJson(list), read, error)) << error;
  EXPECT_EQ(read.latest, 3);
  EXPECT_EQ(read.min_launcher, 1);
  EXPECT_EQ(read.issued, 1765000000);
  EXPECT_EQ(read.base_url, list.base_url);
  ASSERT_EQ(read.patches.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const update::Patch& want = list.patches[i];
    const update::Patch& got = read.patches[i];
    EXPECT_EQ(got.version, want.version);
    EXPECT_EQ(got.note, want.note);
    EXPECT_EQ(got.date, want.date);
    EXPECT_EQ(got.label, want.label);
    // A count that differs ends the test here, before the loop below could index past the shorter
    // list.
    ASSERT_EQ(got.archives.size(), want.archives.size());
    for (size_t k = 0; k < want.archives.size(); ++k) {
      EXPECT_EQ(got.archives[k].file, want.archives[k].file);
      EXPECT_EQ(got.archives[k].platform, want.archives[k].platform);
      EXPECT_EQ(got.archives[k].url, want.archives[k].url);
      EXPECT_EQ(got.archives[k].size, 5000000000ull);
      EXPECT_EQ(got.archives[k].files, 12u);
      EXPECT_EQ(got.archives[k].unpacked, 99u);
    }
  }
  EXPECT_EQ(read.full_base, 3);
  ASSERT_EQ(read.full_archives.size(), 1u);
  EXPECT_EQ(read.files_index.file, "files-3.tsv.gz");
}

// Compares the exact bytes, including the indentation and the final newline. Parts that are not
// set, here the base address, the full install and the file index, leave no key behind. A patch is
// written as label, date, note, although the struct is filled as note, date, label.
TEST(ManifestWriterTest, TheTextIsFixed) {
  update::Manifest list;
  list.latest = 1;
  list.min_launcher = 1;
  list.issued = 7;
  list.patches.push_back({1, "n", "d", "l", {}});
  EXPECT_EQ(publish::ManifestJson(list), R"({
  "latest": 1,
  "min_launcher": 1,
  "issued": 7,
  "patches": [
    {
      "version": 1,
      "label": "l",
      "date": "d",
      "note": "n",
      "archives": []
    }
  ]
}
)");
}

TEST(ManifestWriterTest, StringsEscapeWhatJsonRequires) {
  EXPECT_EQ(publish::JsonString("a\"b\\c\nd\te\x1f\x7f\xc3\xa9"),
            "\"a\\\"b\\\\c\\nd\\te\\u001f\\u007f\xc3\xa9\"");
}

}  // namespace
