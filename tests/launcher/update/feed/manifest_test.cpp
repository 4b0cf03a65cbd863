/*
 * Feeds JSON texts to update::ParseManifest and compares either the resulting Manifest or the
 * exact message of the refusal. Accepted texts mostly go through ParseOk, while Archived wraps the
 * members of one archive in a minimal list so that a case can vary the archive alone. The refusal
 * table also pins the order of the checks, because the first fault found decides the message. The
 * last tests turn to what is done with a parsed list: finding patches, showing versions,
 * estimating sizes and matching platforms.
 */
#include "launcher/update/feed/manifest.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using update::Archive;
using update::Manifest;
using update::ParseManifest;

// A well-formed hash, 64 hexadecimal digits, so that a case using it is accepted or refused for
// the reason it is about and not for its sha256.
const std::string kHashA(64, 'a');

// Everything the list can say, with the patches out of order.
const char* const kFullList = R"({
  "latest": 3, "min_launcher": 1, "issued": 1700000000123, "base_url": "https://cdn.example/u/",
  "patches": [
    {"version": 3, "note": "Third", "date": "2024-03-01", "label": "1.3",
     "archives": [
       {"file": "p3-all.zip", "sha256": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        "size": 300, "files": 3, "unpacked": 900},
       {"file": "p3-mac.zip", "sha256": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
        "platform": "mac", "url": "https://mirror.example/p3-mac.zip", "size": 30}]},
    {"version": 2, "file": "p2.zip",
     "sha256": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "size": 20}
  ],
  "full": {"base": 2, "archives": [
    {"file": "full-2.zip", "sha256": "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
     "size": 2000}]},
  "files_index": {"file": "files.tsv.gz",
                  "sha256": "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"},
  "unknown": {"ignored": true}
})";

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failure the
// caller therefore still goes on with whatever the parser left in the manifest.
Manifest ParseOk(const std::string& text) {
  Manifest manifest;
  std::string error;
  EXPECT_TRUE(ParseManifest(text, manifest, error)) << text << "\nerror: " << error;
  return manifest;
}

// Takes the inside of one archive object, without its braces. Archived(R"("file": "a.zip")") gives
// {"latest": 1, "patches": [{"version": 1, "archives": [{"file": "a.zip"}]}]}. The tail closes the
// archive, its list, the patch, the patch list and the whole object, in that order.
std::string Archived(const std::string& members) {
  return R"({"latest": 1, "patches": [{"version": 1, "archives": [{)" + members + "}]}]}";
}

TEST(ParseManifest, ReadsEveryField) {
  // That this text is accepted also shows that a member the parser does not know, here "unknown",
  // is no fault.
  const Manifest m = ParseOk(kFullList);
  EXPECT_EQ(m.latest, 3);
  EXPECT_EQ(m.min_launcher, 1);
  // Too large for 32 bits, so this fails if the value is narrowed on the way.
  EXPECT_EQ(m.issued, 1700000000123);
  EXPECT_EQ(m.base_url, "https://cdn.example/u/");
  // The sizes are asserted, not just expected, because the indexing that follows would run past
  // the end of a shorter vector.
  ASSERT_EQ(m.patches.size(), 2u);
  EXPECT_EQ(m.patches[0].version, 2);  // sorted
  ASSERT_EQ(m.patches[0].archives.size(), 1u);  // the patch object is its own archive
  EXPECT_EQ(m.patches[0].archives[0].file, "p2.zip");
  // The list names no platform for p2.zip; an archive that says nothing gets "all".
  EXPECT_EQ(m.patches[0].archives[0].platform, "all");
  EXPECT_EQ(m.patches[0].archives[0].size, 20u);
  const update::Patch& third = m.patches[1];
  EXPECT_EQ(third.note, "Third");
  EXPECT_EQ(third.date, "2024-03-01");
  EXPECT_EQ(third.label, "1.3");
  ASSERT_EQ(third.archives.size(), 2u);
  EXPECT_EQ(third.archives[0].sha256, std::string(64, 'A'));  // upper case is accepted
  EXPECT_EQ(third.archives[0].files, 3u);
  EXPECT_EQ(third.archives[0].unpacked, 900u);
  EXPECT_EQ(third.archives[1].platform, "mac");
  EXPECT_EQ(third.archives[1].url, "https://mirror.example/p3-mac.zip");
  EXPECT_EQ(m.full_base, 2);
  ASSERT_EQ(m.full_archives.size(), 1u);
  EXPECT_EQ(m.full_archives[0].size, 2000u);
  EXPECT_EQ(m.files_index.file, "files.tsv.gz");
}

TEST(ParseManifest, LeavesDefaultsForWhatIsNotSaid) {
  // "latest" is the only member a list must have.
  const Manifest m = ParseOk(R"({"latest": 4})");
  EXPECT_EQ(m.latest, 4);
  EXPECT_EQ(m.min_launcher, 0);
  EXPECT_EQ(m.issued, 0);
  EXPECT_TRUE(m.base_url.empty());
  EXPECT_TRUE(m.patches.empty());
  EXPECT_EQ(m.full_base, 0);
  EXPECT_TRUE(m.full_archives.empty());
  EXPECT_TRUE(m.files_index.file.empty());
  EXPECT_TRUE(ParseOk(R"({"latest": 4, "patches": []})").patches.empty());
  // Members of the wrong kind count as absent.
  const Manifest odd = ParseOk(R"({"latest": 4, "min_launcher": "2", "base_url": 5})");
  // The string "2" is not converted to a number, and the number 5 does not become text; neither
  // makes the list invalid.
  EXPECT_EQ(odd.min_launcher, 0);
  EXPECT_TRUE(odd.base_url.empty());
}

TEST(ParseManifest, AnEmptyArchiveListStillCountsAsAStep) {
  // An "archives" member that is present but empty is different from a missing one. Without it the
  // patch object is read as an archive itself and is refused for having no file name.
  const Manifest m = ParseOk(R"({"latest": 1, "patches": [{"version": 1, "archives": []}]})");
  ASSERT_EQ(m.patches.size(), 1u);
  EXPECT_TRUE(m.patches[0].archives.empty());
  // ParseOk does the checking here: a full install with an empty archive list is accepted too.
  ParseOk(R"({"latest": 1, "full": {"base": 1, "archives": []}})");
}

TEST(ParseManifest, TruncatesNumbersTowardZero) {
  const Manifest m = ParseOk(R"({"latest": 7.9, "issued": -3.7, "patches": [
      {"version": 2.5, "file": "a.zip", "sha256": ")" + kHashA +
                             R"(", "size": -5, "files": 1.9, "unpacked": 1e3}]})");
  EXPECT_EQ(m.latest, 7);
  // Toward zero means -3.7 becomes -3; rounding down would give -4.
  EXPECT_EQ(m.issued, -3);
  // The lower limit of 1 applies to the truncated number: 2.5 passes as 2, while 0.5 in the
  // refusal table becomes 0 and counts as no version.
  EXPECT_EQ(m.patches[0].version, 2);
  EXPECT_EQ(m.patches[0].archives[0].size, 0u);  // negative counts as 0
  EXPECT_EQ(m.patches[0].archives[0].files, 1u);
  EXPECT_EQ(m.patches[0].archives[0].unpacked, 1000u);
}

// A number outside a field's range must not become an arbitrary value: a min_launcher of 1e300
// still asks for a newer launcher, and huge sizes stay huge.
TEST(ParseManifest, NumbersBeyondAFieldsRangeStopAtItsBounds) {
  // 1e999 is beyond a double and arrives as infinity, the others as finite doubles. Converting a
  // double that does not fit the integer type is undefined behaviour in C++, so the limit has to
  // be applied before the conversion. The size 1e30 is far above 2^64 - 1, about 1.8e19, and stops
  // there.
  const Manifest m = ParseOk(R"({"latest": 1e300, "min_launcher": 1e999, "issued": -1e30,
      "patches": [{"version": 1, "file": "a.zip", "sha256": ")" + kHashA +
                             R"(", "size": 1e30}]})");
  EXPECT_EQ(m.latest, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(m.min_launcher, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(m.issued, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(m.patches[0].archives[0].size, std::numeric_limits<uint64_t>::max());
}

TEST(ParseManifest, RefusesWithTheMessageOfTheFirstFault) {
  const std::string h = kHashA;
  // Positions count bytes from 0: in {"latest": 1,} the comma is byte 12, so the key is missed at
  // byte 13. The hash rows try 63 digits, 64 characters ending in g, and 65 digits. Control bytes
  // in a name appear as ? in the message. The last "patches" row shows that the archives of a
  // repeated version are read before the repetition is reported.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      // Not JSON: the reader's message, with its position, inside the list's own.
      {"", "the update list is damaged (unexpected end at byte 0)"},
      {R"({"latest": 1,})", "the update list is damaged (expected a string at byte 13)"},
      // No usable "latest".
      {R"([{"latest": 1}])", "the update list has no latest version"},
      {R"({"latest": "7"})", "the update list has no latest version"},
      {R"({"version": 7})", "the update list has no latest version"},
      // "patches" of the wrong kind.
      {R"({"latest": 1, "patches": {}})", "\"patches\" is not a list"},
      // Patches without a usable version: missing, below 1, or not an object at all.
      {R"({"latest": 1, "patches": [{"archives": []}]})", "a patch without a version"},
      {R"({"latest": 1, "patches": [{"version": 0.5, "archives": []}]})",
       "a patch without a version"},
      {R"({"latest": 1, "patches": [3]})", "a patch without a version"},
      // The same version twice.
      {R"({"latest": 2, "patches": [{"version": 2, "archives": []},
                                    {"version": 2, "archives": []}]})",
       "patch 2 is listed twice"},
      // "archives" that is not a list, or holds something other than objects.
      {R"({"latest": 1, "patches": [{"version": 1, "archives": {}}]})",
       "\"archives\" is not a list"},
      {R"({"latest": 1, "patches": [{"version": 1, "archives": ["a.zip"]}]})",
       "an archive is not an object"},
      {R"({"latest": 1, "files_index": "files.tsv"})", "an archive is not an object"},
      // A patch without "archives" is one archive, which then lacks its name.
      {R"({"latest": 1, "patches": [{"version": 1}]})", "bad archive name ''"},
      // Archive names that could leave the download folder or hide.
      {Archived(R"("sha256": ")" + h + R"(")"), "bad archive name ''"},
      {Archived(R"("file": ".hidden.zip", "sha256": ")" + h + R"(")"),
       "bad archive name '.hidden.zip'"},
      {Archived(R"("file": "a/b.zip", "sha256": ")" + h + R"(")"), "bad archive name 'a/b.zip'"},
      {Archived(R"("file": "a\\b.zip", "sha256": ")" + h + R"(")"),
       "bad archive name 'a\\b.zip'"},
      {Archived(R"("file": "x..zip", "sha256": ")" + h + R"(")"), "bad archive name 'x..zip'"},
      // Found by fuzzing: a zero byte would cut the name short at the file system.
      {Archived(R"("file": "a\u0000b.zip", "sha256": ")" + h + R"(")"),
       "bad archive name 'a?b.zip'"},
      {Archived(R"("file": "a\nb.zip", "sha256": ")" + h + R"(")"), "bad archive name 'a?b.zip'"},
      {Archived(R"("file": 5, "sha256": ")" + h + R"(")"), "bad archive name ''"},
      // Hashes that are not 64 hexadecimal digits.
      {Archived(R"("file": "a.zip")"), "archive a.zip has no valid sha256"},
      {Archived(R"("file": "a.zip", "sha256": ")" + h.substr(1) + R"(")"),
       "archive a.zip has no valid sha256"},
      {Archived(R"("file": "a.zip", "sha256": ")" + h.substr(1) + R"(g")"),
       "archive a.zip has no valid sha256"},
      {Archived(R"("file": "a.zip", "sha256": ")" + h + R"(0")"),
       "archive a.zip has no valid sha256"},
      // A bad archive is reported before a duplicate version.
      {R"({"latest": 1, "patches": [{"version": 1, "archives": []},
                                    {"version": 1, "archives": [{"file": ""}]}]})",
       "bad archive name ''"},
      // "full" that is not an object, lacks a base of at least 1, or lacks its archives.
      {R"({"latest": 1, "full": []})", "the full install entry is incomplete"},
      {R"({"latest": 1, "full": {"archives": []}})", "the full install entry is incomplete"},
      {R"({"latest": 1, "full": {"base": 0, "archives": []}})",
       "the full install entry is incomplete"},
      {R"({"latest": 1, "full": {"base": "1", "archives": []}})",
       "the full install entry is incomplete"},
      {R"({"latest": 1, "full": {"base": 1}})", "the full install entry is incomplete"},
      // ...but a fault inside its archive list keeps its own message.
      {R"({"latest": 1, "full": {"base": 1, "archives": 3}})", "\"archives\" is not a list"},
      {R"({"latest": 1, "full": {"base": 1, "archives": [{"file": "f.zip"}]}})",
       "archive f.zip has no valid sha256"},
      // The file index obeys the archive rules.
      {R"({"latest": 1, "files_index": {"file": "../files.tsv", "sha256": ")" + h + R"("}})",
       "bad archive name '../files.tsv'"},
  };
  for (const auto& c : cases) {
    // A fresh manifest and error for each row, so that a message left by the row before cannot
    // make this one pass.
    Manifest m;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, m, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

TEST(ParseManifest, AcceptsOrdinaryArchiveNames) {
  // Single dots inside a name are fine and no extension is needed. The ".." entry is the one
  // exception in the list: it begins with a dot and holds two in a row.
  for (const char* name : {"data-1.2.zip", "a", "..", "Patch_7.ZIP", "a.b.c"}) {
    Manifest m;
    std::string error;
    const bool ok = ParseManifest(Archived(R"("file": ")" + std::string(name) +
                                           R"(", "sha256": ")" + kHashA + R"(")"),
                                  m, error);
    EXPECT_EQ(ok, std::string(name) != "..") << name << ": " << error;
  }
}

TEST(ParseManifest, TheFirstOfTwoSameKeysCounts) {
  // The first base_url is a number, so it counts as absent, yet it still hides the second: the
  // lookup does not go on to a later member of the right kind.
  const Manifest m = ParseOk(R"({"latest": 2, "latest": 9, "base_url": 1, "base_url": "x"})");
  EXPECT_EQ(m.latest, 2);
  EXPECT_TRUE(m.base_url.empty());
}

TEST(Manifest, FindLabelsAndVersionText) {
  const Manifest m = ParseOk(R"({"latest": 3, "patches": [
      {"version": 1, "label": "1.0", "archives": []},
      {"version": 2, "archives": []},
      {"version": 3, "label": "1.2 Winter", "archives": []}]})");
  // Asserted because the next line dereferences the pointer; Find gives null for a version that is
  // not listed.
  ASSERT_NE(m.Find(2), nullptr);
  EXPECT_EQ(m.Find(2)->version, 2);
  EXPECT_EQ(m.Find(4), nullptr);
  const std::map<int32_t, std::string> labels = m.Labels();
  // Version 2 has no label and therefore no entry, not an empty one. VersionText relies on that
  // and falls back to the number.
  EXPECT_EQ(labels, (std::map<int32_t, std::string>{{1, "1.0"}, {3, "1.2 Winter"}}));
  EXPECT_EQ(update::VersionText(3, labels), "1.2 Winter");
  EXPECT_EQ(update::VersionText(2, labels), "2");
  EXPECT_EQ(update::VersionText(0, {}), "0");
}

TEST(Manifest, EstimatesForArchivesWithoutCounts) {
  // Zero in files or unpacked means not given. Files are then estimated as size / 8192, but at
  // least 1, and the unpacked size as size + size / 4. For 81920 that is 10 files and 81920 +
  // 20480 = 102400 bytes. For 16383 the divisions drop the remainder, giving 1 and 4095. With the
  // largest size the sum would wrap round, so it is held at the maximum.
  const struct {
    uint64_t size, files, unpacked;
    uint64_t estimated_files, estimated_unpacked;
  } cases[] = {
      {0, 0, 0, 1, 0},
      {16383, 0, 0, 1, 16383 + 4095},
      {16384, 0, 0, 2, 16384 + 4096},
      {81920, 0, 0, 10, 102400},
      {81920, 7, 5, 7, 5},  // given counts win
      {std::numeric_limits<uint64_t>::max(), 0, 0, std::numeric_limits<uint64_t>::max() / 8192,
       std::numeric_limits<uint64_t>::max()},  // the estimate stops at the largest count
  };
  for (const auto& c : cases) {
    Archive a;
    a.size = c.size;
    a.files = c.files;
    a.unpacked = c.unpacked;
    EXPECT_EQ(update::EstimatedFiles(a), c.estimated_files) << "size " << c.size;
    EXPECT_EQ(update::EstimatedUnpacked(a), c.estimated_unpacked) << "size " << c.size;
  }
}

TEST(Manifest, PlatformWordAndServing) {
  // Platform returns a C string, and EXPECT_STREQ compares its characters where EXPECT_EQ would
  // compare addresses.
  EXPECT_STREQ(update::Platform(), "mac");
  Archive a;
  // An archive whose platform was never set serves mac as well, so code that builds one by hand
  // need not fill it in.
  EXPECT_TRUE(update::ServesPlatform(a, "mac"));
  a.platform = "mac";
  EXPECT_TRUE(update::ServesPlatform(a, "mac"));
  EXPECT_FALSE(update::ServesPlatform(a, "linux"));
  // The word is matched exactly, letter case included, so a list that writes "Mac" does not reach
  // this platform.
  a.platform = "Mac";
  EXPECT_FALSE(update::ServesPlatform(a, "mac"));
}

}  // namespace
