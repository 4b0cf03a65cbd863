/*
 * Feeds the reader archives written by Python's zip writer, some intact and some with single
 * header fields patched in memory and written back. Open takes the entries from the central
 * directory at the end of the file; the contents are checked only when Read, Copy or Extract
 * reaches an entry. So damage to the directory's structure must fail in Open, while a wrong size,
 * CRC or method must pass Open and fail on reading. The tests compare exact error texts, which
 * ties each kind of damage to the check that catches it.
 */
#include "launcher/update/zip/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PyEntry;
using testing_support::PyZipOptions;

// Text that deflate shrinks but that is not one repeated byte.
std::string Text(size_t bytes, int seed) {
  // The multiplier walks through all 1013 residues before a word repeats. With seed 3 the text
  // starts "word3 word831 ", and 10 bytes of it are "word3 word".
  std::string text;
  // The product stays within int for about 271,000 words, or some 2 MB of text; larger sizes would
  // need a wider type.
  for (int i = 0; text.size() < bytes; ++i) text += "word" + std::to_string((i * 7919 + seed) % 1013) + " ";
  text.resize(bytes);
  return text;
}

// Returns the path even when the writer failed, since EXPECT only records the failure. A repeated
// name in the same folder overwrites the earlier archive.
std::string MakeZip(const testing_support::TempDir& dir, const std::string& name,
                    const std::vector<PyEntry>& entries, const PyZipOptions& options = {}) {
  const std::string path = dir / name;
  std::string error;
  EXPECT_TRUE(testing_support::WritePythonZip(path, entries, options, error)) << error;
  return path;
}

std::string ReadEntry(const update::ZipReader& reader, const std::string& name, bool& ok,
                      std::string& error) {
  std::string out;
  const update::ZipEntry* entry = reader.Find(name);
  // A missing name gives false and leaves `error` as it was, so a caller that compares the message
  // can tell it from a failed read.
  ok = entry && reader.Read(*entry, out, error);
  return out;
}

TEST(ZipReader, ReadsArchivesOfAnIndependentWriter) {
  testing_support::TempDir dir;
  const std::vector<PyEntry> entries = {
      {"stored.txt", Text(70000, 1), 0},      // more than one 64 KiB piece
      {"deflated.txt", Text(200000, 2), 8},
      {"Data/Sound/\xC3\xA9t\xC3\xA9.ogg", Text(10, 3), 8},
      {"empty.bin", "", 8},
      {"zeros.bin", std::string(1 << 20, '\0'), 8},  // inflates far more than each input piece
  };
  struct Case {
    const char* what;
    PyZipOptions options;
  };
  // The comment's length is a 16-bit field, so 65,535 is its largest value. The 22-byte end record
  // then starts 65,557 bytes before the end of the file, the farthest back that the search for it
  // must reach.
  const Case cases[] = {
      {"plain", {}},
      {"zip64 records everywhere", {true, ""}},
      {"a comment of 65,535 bytes", {false, std::string(65535, 'c')}},
      {"zip64 and the longest comment", {true, std::string(65535, 'c')}},
  };
  for (const Case& c : cases) {
    const std::string path = MakeZip(dir, "a.zip", entries, c.options);
    update::ZipReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << c.what << ": " << error;
    ASSERT_EQ(reader.entries().size(), entries.size()) << c.what;
    // Comparing by index also requires the entries to keep the order in which they were written.
    for (size_t i = 0; i < entries.size(); ++i) {
      const update::ZipEntry& entry = reader.entries()[i];
      EXPECT_EQ(entry.name, entries[i].name) << c.what;
      EXPECT_EQ(entry.uncompressed_size, entries[i].data.size()) << c.what << ": " << entry.name;
      EXPECT_EQ(entry.method, entries[i].method) << c.what << ": " << entry.name;
      bool ok = false;
      EXPECT_EQ(ReadEntry(reader, entry.name, ok, error), entries[i].data) << c.what;
      EXPECT_TRUE(ok) << c.what << ": " << error;
    }
  }
}

// Just over 64 KiB of zeros: the inflater takes in the last compressed byte while the first
// 64 KiB output piece fills, and still has output to give with no input left. Reading more input
// only when the inflater asks for it keeps these valid entries from looking damaged.
TEST(ZipReader, ReadsAStreamWhoseInputEndsBeforeItsOutput) {
  testing_support::TempDir dir;
  std::vector<PyEntry> entries;
  // These sizes leave 1 to 9 bytes of output after the first full piece of 65,536.
  for (size_t size = 65537; size <= 65545; ++size) {
    entries.push_back({"zeros" + std::to_string(size), std::string(size, '\0'), 8});
  }
  const std::string path = MakeZip(dir, "zeros.zip", entries);
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  for (const PyEntry& entry : entries) {
    bool ok = false;
    EXPECT_EQ(ReadEntry(reader, entry.name, ok, error), entry.data) << entry.name;
    EXPECT_TRUE(ok) << entry.name << ": " << error;
  }
}

TEST(ZipReader, Zip64BlocksSupplySixtyFourBitSizesAndOffsets) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(
      dir, "z64.zip", {{"first.txt", Text(3000, 4), 8}, {"second.txt", Text(5000, 5), 0}},
      {true, ""});
  // The writer put 0xFFFFFFFF in the second header's sizes and offset, and a zip64 end record.
  const std::string bytes = testing_support::ReadBytes(path);
  const size_t header = testing_support::CentralHeaderAt(bytes, 1);
  // These checks are about the archive, not the reader: if the writer had put real values here,
  // the test would pass without touching the zip64 fields. The three offsets hold the compressed
  // size, the uncompressed size and the local header's position.
  ASSERT_EQ(testing_support::GetLe32(bytes, header + 20), 0xFFFFFFFFu);
  ASSERT_EQ(testing_support::GetLe32(bytes, header + 24), 0xFFFFFFFFu);
  ASSERT_EQ(testing_support::GetLe32(bytes, header + 42), 0xFFFFFFFFu);
  ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos);
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  const update::ZipEntry& second = reader.entries()[1];
  EXPECT_EQ(second.uncompressed_size, 5000u);
  EXPECT_EQ(second.compressed_size, 5000u);
  // Searching from byte 1 skips the first local header, which starts at 0, and so lands on the
  // second one.
  EXPECT_EQ(second.local_header_offset, bytes.find("PK\x03\x04", 1));
  bool ok = false;
  EXPECT_EQ(ReadEntry(reader, "second.txt", ok, error), Text(5000, 5));
  EXPECT_TRUE(ok) << error;
}

TEST(ZipReader, KeepsDuplicateNamesAndFindsTheFirst) {
  testing_support::TempDir dir;
  const std::string path =
      MakeZip(dir, "dup.zip", {{"same.txt", "first", 8}, {"other", "x", 0}, {"same.txt", "second", 0}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  ASSERT_EQ(reader.entries().size(), 3u);
  // Compares addresses, because the name alone could not tell the first entry from the third.
  EXPECT_EQ(reader.Find("same.txt"), &reader.entries()[0]);
  EXPECT_EQ(reader.entries()[2].name, "same.txt");
  EXPECT_EQ(reader.Find("missing"), nullptr);
  // Lookup is case-sensitive, even where the file system is not.
  EXPECT_EQ(reader.Find("SAME.TXT"), nullptr);
}

TEST(ZipReader, OpeningDropsThePreviousEntriesEvenWhenItFails) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "one.zip", {{"a", "a", 8}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  // The failed Open must not leave the entries of one.zip behind, or a caller could read them as
  // if they belonged to the new path.
  EXPECT_FALSE(reader.Open(dir / "missing.zip", error));
  EXPECT_EQ(error, "cannot open " + dir / "missing.zip");
  EXPECT_TRUE(reader.entries().empty());
  EXPECT_EQ(reader.Find("a"), nullptr);
}

TEST(ZipReader, RefusesFilesThatAreNotArchives) {
  testing_support::TempDir dir;
  const std::string good = testing_support::ReadBytes(MakeZip(dir, "good.zip", {{"a", "abc", 8}}));
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  // An end record takes at least 22 bytes, so 21 bytes are refused by length alone and 22 bytes
  // get as far as the signature search. Cutting 10 bytes leaves 12 of the record: its signature is
  // still there, but the record is incomplete.
  const Case cases[] = {
      {"empty file", "", "not a zip archive"},
      {"21 bytes", std::string(21, 'P'), "not a zip archive"},
      {"22 bytes without the end signature", std::string(22, 'P'), "not a zip archive (no end record)"},
      {"an archive cut short by 10 bytes", good.substr(0, good.size() - 10),
       "not a zip archive (no end record)"},
  };
  for (const Case& c : cases) {
    testing_support::WriteBytes(dir / "x.zip", c.bytes);
    update::ZipReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(dir / "x.zip", error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// A small archive written by Python, then damaged in one field; `damage` says how.
struct Damage {
  const char* what;
  // Patches the bytes in place. The cases keep the length unchanged, so that the offsets stored
  // elsewhere in the archive still hold.
  std::function<void(std::string& bytes)> damage;
  const char* open_error;  // "" when the archive still opens
  const char* read_name;   // the entry read after opening
  // Left empty, like the name above, when Open itself must fail, because nothing is read then.
  const char* read_error;
};

TEST(ZipReader, ReportsDamagedArchives) {
  using namespace testing_support;
  testing_support::TempDir dir;
  // Entries: 0 "a.txt" deflated, 1 "s.bin" stored, 2 "big.txt" deflated 5,000 bytes.
  const std::string original = ReadBytes(MakeZip(
      dir, "base.zip", {{"a.txt", Text(300, 6), 8}, {"s.bin", Text(200, 7), 0}, {"big.txt", Text(5000, 8), 8}}));
  // In a central header, +10 is the method, +16 the CRC, +20 and +24 the compressed and
  // uncompressed sizes, and +42 the local header's offset; in the end record, +10 is the entry
  // count and +16 the directory's offset. The stream of big.txt starts after a 30-byte local
  // header and a 7-byte name. The 60 MiB claim stays below the 64 MiB limit of Read, so the case
  // meets the truncation check and not the size limit.
  const Damage cases[] = {
      {"the directory announces one entry more than it holds",
       [](std::string& b) { PutLe16(b, EndRecordAt(b) + 10, 4); }, "bad zip directory entry", "", ""},
      {"the directory's offset points past the end of the file",
       [](std::string& b) { PutLe32(b, EndRecordAt(b) + 16, 0x7FFFFFF0); }, "bad zip directory", "", ""},
      {"a central header's signature is broken",
       [](std::string& b) { b[CentralHeaderAt(b, 1)] = 'X'; }, "bad zip directory entry", "", ""},
      {"the CRC of a.txt in the directory is off by one",
       [](std::string& b) { PutLe32(b, CentralHeaderAt(b, 0) + 16, GetLe32(b, CentralHeaderAt(b, 0) + 16) + 1); },
       "", "a.txt", "zip entry failed its check: a.txt"},
      {"big.txt inflates to 5,000 bytes but the directory says 100",
       [](std::string& b) { PutLe32(b, CentralHeaderAt(b, 2) + 24, 100); }, "", "big.txt",
       "zip entry larger than stated: big.txt"},
      {"big.txt inflates to 5,000 bytes but the directory says 6,000",
       [](std::string& b) { PutLe32(b, CentralHeaderAt(b, 2) + 24, 6000); }, "", "big.txt",
       "zip entry failed its check: big.txt"},
      {"the stored s.bin claims one compressed byte more than its size",
       [](std::string& b) { PutLe32(b, CentralHeaderAt(b, 1) + 20, 201); }, "", "s.bin",
       "zip entry failed its check: s.bin"},
      {"the stored s.bin claims 60 MiB, far past the end of the file",
       [](std::string& b) { PutLe32(b, CentralHeaderAt(b, 1) + 20, 60u << 20); PutLe32(b, CentralHeaderAt(b, 1) + 24, 60u << 20); },
       "", "s.bin", "truncated zip entry s.bin"},
      {"the local header of a.txt lost its signature",
       [](std::string& b) { b[0] = 'X'; }, "", "a.txt", "bad zip entry a.txt"},
      {"the deflate stream of big.txt is overwritten with 0xFF bytes",
       [](std::string& b) { const size_t data = GetLe32(b, CentralHeaderAt(b, 2) + 42) + 30 + 7; for (int i = 0; i < 40; ++i) b[data + i] = '\xFF'; },
       "", "big.txt", "damaged zip entry big.txt"},
      {"big.txt claims fewer compressed bytes than its stream needs",
       [](std::string& b) { PutLe32(b, CentralHeaderAt(b, 2) + 20, 10); }, "", "big.txt",
       "damaged zip entry big.txt"},
      {"a.txt says method 12 (bzip2)",
       [](std::string& b) { PutLe16(b, CentralHeaderAt(b, 0) + 10, 12); }, "", "a.txt",
       "unsupported compression in a.txt"},
  };
  for (const Damage& c : cases) {
    // Each case starts from the intact archive, so damage from one case never reaches the next.
    std::string bytes = original;
    c.damage(bytes);
    WriteBytes(dir / "bad.zip", bytes);
    update::ZipReader reader;
    std::string error;
    const bool opened = reader.Open(dir / "bad.zip", error);
    // An empty string means that the archive must still open and that the fault shows only when
    // the entry is read.
    if (*c.open_error) {
      EXPECT_FALSE(opened) << c.what;
      EXPECT_EQ(error, c.open_error) << c.what;
      continue;
    }
    ASSERT_TRUE(opened) << c.what << ": " << error;
    // Starts as true so that the false below has to come from the read.
    bool ok = true;
    ReadEntry(reader, c.read_name, ok, error);
    EXPECT_FALSE(ok) << c.what;
    // The text matters as much as the failure: a misspelled entry name would also give false, but
    // not this message.
    EXPECT_EQ(error, c.read_error) << c.what;
  }
}

TEST(ZipReader, NoSurplusByteReachesTheSink) {
  testing_support::TempDir dir;
  std::string bytes = testing_support::ReadBytes(
      MakeZip(dir, "base.zip", {{"big.txt", Text(200000, 9), 8}, {"s.bin", Text(90000, 10), 0}}));
  // Both entries claim 1,000 uncompressed bytes; s.bin (stored) also claims its true 90,000
  // compressed bytes.
  testing_support::PutLe32(bytes, testing_support::CentralHeaderAt(bytes, 0) + 24, 1000);
  // For s.bin the two sizes now disagree, 90,000 against 1,000, which a stored entry can never
  // have.
  testing_support::PutLe32(bytes, testing_support::CentralHeaderAt(bytes, 1) + 24, 1000);
  testing_support::WriteBytes(dir / "bad.zip", bytes);
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(dir / "bad.zip", error)) << error;
  for (const update::ZipEntry& entry : reader.entries()) {
    uint64_t received = 0;
    // The sink accepts everything, so the failure must come from the reader's own checks.
    EXPECT_FALSE(reader.Copy(entry, [&](const char*, size_t n) { received += n; return true; }, error));
    // Only an upper bound: the reader may stop before it hands over anything, but must not pass
    // byte 1,000.
    EXPECT_LE(received, 1000u) << entry.name << ": " << error;
  }
}

TEST(ZipReader, CountZeroOpensWithNoEntriesWhateverTheDirectoryHolds) {
  testing_support::TempDir dir;
  std::string bytes = testing_support::ReadBytes(MakeZip(dir, "base.zip", {{"a", "a", 8}}));
  // Patches the total entry count alone; the directory's size, its offset and its one header stay
  // as they were.
  testing_support::PutLe16(bytes, testing_support::EndRecordAt(bytes) + 10, 0);
  testing_support::WriteBytes(dir / "zero.zip", bytes);
  update::ZipReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(dir / "zero.zip", error)) << error;
  EXPECT_TRUE(reader.entries().empty());
}

// A zip64 end record whose directory offset and size add up past 2^64 must not wrap around
// into a small number that passes the bounds check.
TEST(ZipReader, Zip64DirectoryBoundsDoNotWrapAround) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "z64.zip", {{"a", "abc", 8}}, {true, ""});
  std::string bytes = testing_support::ReadBytes(path);
  const size_t record = bytes.find("PK\x06\x06");
  ASSERT_NE(record, std::string::npos);
  // The size and offset are 64-bit fields, and the upper half of the size is already zero in so
  // small an archive. Added in 64 bits, 2^64 - 16 + 64 wraps to 48, which lies inside the file, so
  // a plain sum would accept this directory.
  testing_support::PutLe32(bytes, record + 40, 0x40);        // size 0x40
  testing_support::PutLe32(bytes, record + 48, 0xFFFFFFF0);  // offset 2^64 - 16
  testing_support::PutLe32(bytes, record + 52, 0xFFFFFFFF);
  testing_support::WriteBytes(path, bytes);
  update::ZipReader reader;
  std::string error;
  EXPECT_FALSE(reader.Open(path, error));
  EXPECT_EQ(error, "bad zip directory");
  // And a locator that points at no zip64 record.
  bytes = testing_support::ReadBytes(MakeZip(dir, "z64b.zip", {{"a", "abc", 8}}, {true, ""}));
  const size_t locator = bytes.find("PK\x06\x07");
  // The locator's field at +8 gives the position of the zip64 end record. Byte 3 lies within the
  // first local header's signature, so no record can start there.
  testing_support::PutLe32(bytes, locator + 8, 3);
  testing_support::WriteBytes(path, bytes);
  EXPECT_FALSE(reader.Open(path, error));
  EXPECT_EQ(error, "bad zip64 end record");
}

// A ranged repair fetches the directory that the end records place, before it can read a byte
// of it: a zip64 end record that says the directory of two entries is larger than two central
// headers could ever be (46 bytes and three fields of 65,535 each) is refused there.
TEST(ZipReader, LocatingRefusesADirectoryLargerThanItsEntriesCanFill) {
  testing_support::TempDir dir;
  // The stored 1 MiB entry puts the directory far into the file. Its start can then move back by
  // up to 600,000 bytes and still be a valid offset.
  const std::string path =
      MakeZip(dir, "z64.zip", {{"a.bin", Text(1 << 20, 12), 0}, {"b", "b", 8}}, {true, ""});
  const std::string original = testing_support::ReadBytes(path);
  const size_t record = original.find("PK\x06\x06");
  ASSERT_NE(record, std::string::npos);
  // The low 32 bits are enough, because the whole archive is only a little over 1 MiB.
  const uint64_t real_size = testing_support::GetLe32(original, record + 40);
  const uint64_t real_offset = testing_support::GetLe32(original, record + 48);
  // 46 + 196,605 is 196,651 per entry, so two entries give 393,302 bytes. The cases try exactly
  // this size and one byte more.
  const uint64_t most = 2 * (46 + 3 * 65535);
  struct Case {
    uint64_t size;  // the directory's size in the zip64 end record, ending where it ends
    bool located;
  };
  for (const Case c : {Case{real_size, true}, Case{most, true}, Case{most + 1, false},
                       Case{600000, false}}) {
    std::string bytes = original;
    testing_support::PutLe32(bytes, record + 40, static_cast<uint32_t>(c.size));
    // The start moves back by as much as the size grows, so the directory still ends where it did.
    // That leaves the size as the only thing to refuse.
    testing_support::PutLe32(bytes, record + 48,
                             static_cast<uint32_t>(real_offset + real_size - c.size));
    testing_support::WriteBytes(path, bytes);
    uint64_t offset = 0, size = 0;
    std::string error;
    // The case of 393,302 bytes is accepted although no central header starts at that offset:
    // locating judges the end records, not the headers they point to.
    EXPECT_EQ(update::ZipReader::LocateDirectory(path, offset, size, error), c.located) << c.size;
    if (c.located) {
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(offset, real_offset + real_size - c.size);
    } else {
      EXPECT_EQ(error, "bad zip directory (larger than its 2 entries can fill)") << c.size;
    }
  }
}

TEST(ZipReader, RefusesMethod12FromTheWriter) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "bz.zip", {{"c.bin", Text(1000, 11), 12}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  // An unknown method does not stop Open, so the other entries of such an archive stay readable;
  // the refusal comes with the read.
  EXPECT_EQ(reader.entries()[0].method, 12);
  bool ok = true;
  ReadEntry(reader, "c.bin", ok, error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "unsupported compression in c.bin");
}

TEST(ZipReader, CopyAfterTheArchiveWasRemovedFails) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "gone.zip", {{"a.txt", "abc", 8}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  // The entry is still in memory, but its bytes are not: Copy goes back to the file by its path.
  // Its error names the entry, where ExtractAll names the archive.
  std::filesystem::remove(path);
  EXPECT_FALSE(reader.Copy(reader.entries()[0], [](const char*, size_t) { return true; }, error));
  EXPECT_EQ(error, "bad zip entry a.txt");
}

TEST(ZipReader, SinkThatRefusesStopsTheCopy) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "a.zip", {{"d.txt", Text(100, 1), 8}, {"s.txt", "abc", 0}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  // One entry is deflated and one stored, so the sink's refusal is tested for both methods.
  for (const update::ZipEntry& entry : reader.entries()) {
    EXPECT_FALSE(reader.Copy(entry, [](const char*, size_t) { return false; }, error));
    EXPECT_EQ(error, "cannot write " + entry.name);
  }
}

TEST(ZipReader, ReadAcceptsExactly64MiB) {
  testing_support::TempDir dir;
  // Zeros deflate to a small file, so the limit can be reached without a large archive on disk.
  const std::string path = MakeZip(dir, "big.zip", {{"64m", std::string(64 << 20, '\0'), 8}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  std::string out;
  EXPECT_TRUE(reader.Read(reader.entries()[0], out, error)) << error;
  EXPECT_EQ(out.size(), 64u << 20);
  std::string bytes = testing_support::ReadBytes(path);
  // Only the stated size grows by one byte; the stream still holds 64 MiB. The refusal therefore
  // rests on the directory's number.
  testing_support::PutLe32(bytes, testing_support::CentralHeaderAt(bytes, 0) + 24, (64u << 20) + 1);
  testing_support::WriteBytes(path, bytes);
  // Needed because the reader keeps the sizes it took from the directory at the previous Open.
  ASSERT_TRUE(reader.Open(path, error)) << error;
  EXPECT_FALSE(reader.Read(reader.entries()[0], out, error));
  EXPECT_EQ(error, "entry too large to read: 64m");
  // The buffer held 64 MiB from the first Read, so this shows that a refused Read clears it and
  // leaves no old contents to mistake for new ones.
  EXPECT_TRUE(out.empty());
}

TEST(ZipReader, ExtractGivesExecutePermissionOnlyToExecutableModes) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "modes.zip",
                                   {{"bin/run.sh", "#!/bin/sh\n", 8, 0100755}, {"data.txt", "d", 8, 0100644}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  const std::string out = dir / "out";
  for (const update::ZipEntry& entry : reader.entries()) {
    // Neither out nor out/bin exists yet, so Extract has to make the missing parent folders
    // itself.
    ASSERT_TRUE(reader.Extract(entry, out + "/" + entry.name, error)) << error;
  }
  struct stat info;
  ASSERT_EQ(stat((out + "/bin/run.sh").c_str(), &info), 0);
  // The masked value must equal 0111, so an execute bit for the owner alone would not pass.
  EXPECT_EQ(info.st_mode & 0111, 0111u);
  ASSERT_EQ(stat((out + "/data.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u);
  EXPECT_EQ(testing_support::ReadText(out + "/bin/run.sh"), "#!/bin/sh\n");
}

TEST(ZipReader, ExtractReplacesAFileAndReportsAnUnwritableDestination) {
  testing_support::TempDir dir;
  const std::string path = MakeZip(dir, "a.zip", {{"a.txt", "new", 8}});
  update::ZipReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  // Three bytes written over this text without truncation would leave "new and longer".
  testing_support::WriteText(dir / "out/a.txt", "old and longer");
  ASSERT_TRUE(reader.Extract(reader.entries()[0], dir / "out/a.txt", error)) << error;
  EXPECT_EQ(testing_support::ReadText(dir / "out/a.txt"), "new");
  // The folder is not empty, so it can be neither opened as a file nor replaced by one through a
  // plain rename or removal.
  std::filesystem::create_directories(dir / "out/folder/inside");
  EXPECT_FALSE(reader.Extract(reader.entries()[0], dir / "out/folder", error));
  EXPECT_EQ(error, "cannot write " + dir / "out/folder");
}

}  // namespace
