// Archives written by the tool, read back with the launcher's own zip reader and with other
// tools (Python's zipfile, unzip): names, bytes, modes, compression at every level, identical
// bytes for identical input whatever the threads, and zip64 records past 65,535 entries.
#include "tools/publish/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <zip.h>

#include <cstdlib>

#include "launcher/update/zip/zip_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/publish/raw_deflate.h"

namespace {

using testing_support::ProcessResult;
using testing_support::ReadText;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteText;

std::string Read(const update::ZipReader& reader, const update::ZipEntry& entry) {
  std::string text, error;
  EXPECT_TRUE(reader.Read(entry, text, error)) << error;
  return text;
}

TEST(ZipWriterTest, TheLaunchersReaderGetsBackEveryEntryInOrder) {
  TempDir dir;
  WriteText(dir / "big.bin", std::string(300000, 'z'));
  const std::vector<publish::ZipItem> items = {
      {".update/deleted.txt", "", "old.txt\n", false},
      {"bin/game", "", "#!/bin/sh\n", true},
      {"Data/big.bin", dir / "big.bin", "", false},
      {"Data/caf\xc3\xa9.txt", "", "", false},
  };
  std::string error;
  ASSERT_TRUE(publish::WriteZip(dir / "a.zip", items, error)) << error;
  update::ZipReader reader;
  ASSERT_TRUE(reader.Open(dir / "a.zip", error)) << error;
  ASSERT_EQ(reader.entries().size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const update::ZipEntry& entry = reader.entries()[i];
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.name, items[i].name);
    EXPECT_EQ(entry.method, 8);
    EXPECT_EQ(entry.UnixMode(), items[i].executable ? 0100755u : 0100644u);
    EXPECT_EQ(Read(reader, entry),
              items[i].source.empty() ? items[i].bytes : ReadText(items[i].source));
  }
  EXPECT_LT(std::filesystem::file_size(dir / "a.zip"), 3000u);  // deflated
}

#if defined(UMBRAVEL_WITH_ISAL)
constexpr bool kIsalBuiltIn = true;
#else
constexpr bool kIsalBuiltIn = false;
#endif

// Bytes of every kind a game holds, for the levels' table: text, noise that deflate cannot
// shrink (stored blocks), a long run of one byte, nothing at all, more than one read piece, and
// exactly one and two pieces (whose last piece is empty), from files and from memory.
std::vector<publish::ZipItem> MixedItems(const TempDir& dir) {
  std::string text, noise(300000, '\0'), large;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the tale\n";
  uint32_t x = 11;
  for (char& c : noise) c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
  for (int i = 0; i < 9; ++i) large += noise.substr(0, 20000) + text;  // over 1 MiB, mixed
  const std::string one_piece = (text + text + text).substr(0, 1 << 20);
  WriteText(dir / "noise.bin", noise);
  WriteText(dir / "large.bin", large);
  WriteText(dir / "empty.txt", "");
  WriteText(dir / "one-piece.txt", one_piece);
  return {
      {"Data/tale.txt", "", text, false},
      {"Data/noise.bin", dir / "noise.bin", "", false},
      {"Data/zeros.bin", "", std::string(5 << 20, '\0'), false},
      {"Data/empty.txt", dir / "empty.txt", "", false},
      {"Data/empty-bytes.txt", "", "", false},
      {"Data/one-piece.txt", dir / "one-piece.txt", "", false},
      {"Data/two-pieces.txt", "", one_piece + one_piece, false},
      {"bin/large", dir / "large.bin", "", true},
  };
}

// The same items in an archive libzip deflates itself, with the publisher's time and modes.
bool WriteWithLibzip(const std::string& path, const std::vector<publish::ZipItem>& items,
                     int level) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  for (const publish::ZipItem& item : items) {
    zip_source_t* source =
        item.source.empty() ? zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0)
                            : zip_source_file(archive, item.source.c_str(), 0, -1);
    const zip_int64_t at = source ? zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
    const zip_uint32_t mode = item.executable ? 0100755 : 0100644;
    if (at < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0 ||
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(at), 0, (1 << 5) | 1, 0) != 0 ||
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(at), 0,
                                         ZIP_OPSYS_UNIX, mode << 16) != 0) {
      if (source && at < 0) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

// Every level's archive is read whole by two readers we did not write: Python's zipfile checks
// each entry's CRC-32 and size while it reads (and shows each entry's flags), `unzip -t` tests
// every entry. Python must see exactly what it sees in the archive libzip writes when it
// deflates the same items itself, and at zlib's levels the bytes must be libzip's own. The
// launcher's reader gets back each file's bytes.
TEST(ZipWriterTest, EveryLevelIsReadByOtherTools) {
  TempDir dir;
  const std::vector<publish::ZipItem> items = MixedItems(dir);
  const char kCheck[] = R"PY(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        data = z.read(info)
        print(info.filename, info.compress_type, len(data), hashlib.sha256(data).hexdigest()[:16],
              oct(info.external_attr >> 16), info.flag_bits & 6)
)PY";
  uint64_t all_bytes = 0;
  for (const publish::ZipItem& item : items) {
    all_bytes += item.source.empty() ? item.bytes.size() : ReadText(item.source).size();
  }
  for (int level : {1, 2, 3, 4, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(publish::DeflaterFor(level), kIsalBuiltIn && level <= 3 ? publish::Deflater::kIsal
                                                                       : publish::Deflater::kZlib);
    const std::string archive = dir / ("level" + std::to_string(level) + ".zip");
    const std::string reference = dir / ("libzip" + std::to_string(level) + ".zip");
    std::string error;
    ASSERT_TRUE(publish::WriteZip(archive, items, error, level, 2)) << error;
    ASSERT_TRUE(WriteWithLibzip(reference, items, level));
    if (publish::DeflaterFor(level) == publish::Deflater::kZlib) {
      EXPECT_TRUE(ReadText(archive) == ReadText(reference));
    }
    const ProcessResult python = RunProcess({"/usr/bin/python3", "-c", kCheck, archive}, {});
    EXPECT_EQ(python.status, 0) << python.err;
    const ProcessResult expected = RunProcess({"/usr/bin/python3", "-c", kCheck, reference}, {});
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(python.out, expected.out);
    EXPECT_NE(python.out.find("bin/large 8 "), std::string::npos) << python.out;
    const ProcessResult unzip = RunProcess({"/usr/bin/unzip", "-tq", archive}, {});
    EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;
    update::ZipReader reader;
    ASSERT_TRUE(reader.Open(archive, error)) << error;
    ASSERT_EQ(reader.entries().size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_TRUE(Read(reader, reader.entries()[i]) ==
                  (items[i].source.empty() ? items[i].bytes : ReadText(items[i].source)))
          << items[i].name;
    }
    // The fast levels shrink the text too: a compressor that stored everything would pass the
    // readers above.
    EXPECT_LT(std::filesystem::file_size(archive), all_bytes / 4);
  }
}

TEST(ZipWriterTest, TheSameItemsGiveTheSameBytesWhateverTheTimesAndTheZone) {
  TempDir dir;
  std::string error;
  const auto write = [&](const std::string& name, long file_time, const char* zone) {
    WriteText(dir / "src.txt", "same bytes\n");
    const utimbuf times{file_time, file_time};
    utime((dir / "src.txt").c_str(), &times);
    setenv("TZ", zone, 1);
    tzset();
    const bool ok = publish::WriteZip(dir / name, {{"a/src.txt", dir / "src.txt", "", true},
                                                   {"b.txt", "", "b\n", false}}, error);
    unsetenv("TZ");
    tzset();
    return ok;
  };
  ASSERT_TRUE(write("one.zip", 1000000000, "UTC")) << error;
  ASSERT_TRUE(write("two.zip", 1700000000, "Asia/Tokyo")) << error;
  EXPECT_EQ(ReadText(dir / "one.zip"), ReadText(dir / "two.zip"));
}

TEST(ZipWriterTest, MoreEntriesThanSixteenBitsCountGetZip64Records) {
  TempDir dir;
  std::vector<publish::ZipItem> items;
  for (int i = 0; i < 65536; ++i) items.push_back({"f/" + std::to_string(i), "", "x", false});
  std::string error;
  ASSERT_TRUE(publish::WriteZip(dir / "many.zip", items, error)) << error;
  const std::string bytes = ReadText(dir / "many.zip");
  EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);  // zip64 end record
  update::ZipReader reader;
  ASSERT_TRUE(reader.Open(dir / "many.zip", error)) << error;
  ASSERT_EQ(reader.entries().size(), 65536u);
  EXPECT_EQ(reader.entries().back().name, "f/65535");
  EXPECT_EQ(Read(reader, reader.entries().back()), "x");
}

TEST(ZipWriterTest, FailuresNameTheArchive) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(publish::WriteZip(dir / "none.zip", {}, error));
  EXPECT_EQ(error, "cannot write " + dir / "none.zip" + ": an archive needs at least one file");
  EXPECT_FALSE(
      publish::WriteZip(dir / "gone.zip", {{"a.txt", dir / "missing.txt", "", false}}, error));
  EXPECT_EQ(error.rfind("cannot write " + dir / "gone.zip" + ": ", 0), 0u) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.zip"));
}

// Entries compressed on several threads are copied into the archive as they were compressed:
// the archive is byte for byte the one a single thread writes, and the parts are gone.
TEST(ZipWriterTest, AnyThreadCountGivesTheSameBytes) {
  TempDir dir;
  std::vector<publish::ZipItem> items;
  uint32_t x = 5;
  for (int i = 0; i < 40; ++i) {
    std::string bytes(1000 + 997 * i, '\0');
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 27);  // 32 values
    WriteText(dir / ("src" + std::to_string(i)), bytes);
    items.push_back({"Data/f" + std::to_string(i), dir / ("src" + std::to_string(i)), "", i % 7 == 0});
  }
  items.push_back({".update/deleted.txt", "", "gone.txt\n", false});
  std::string error;
  // A fast level (ISA-L's where the build has it) and one of zlib's.
  for (int level : {1, 6}) {
    ASSERT_TRUE(publish::WriteZip(dir / "one.zip", items, error, level, 1)) << error;
    const std::string one = ReadText(dir / "one.zip");
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", threads " + std::to_string(threads));
      std::vector<publish::Progress> seen;
      const std::string name = "t" + std::to_string(threads) + ".zip";
      ASSERT_TRUE(publish::WriteZip(dir / name, items, error, level, threads,
                                    [&](const publish::Progress& p) { seen.push_back(p); }))
          << error;
      EXPECT_TRUE(ReadText(dir / name) == one);
      // Compressing counts up to every item and byte; writing the parts into the archive follows.
      std::vector<publish::Progress> compressing;
      for (const publish::Progress& p : seen) {
        if (p.step == "compressing") compressing.push_back(p);
        if (p.step == "writing") {
          EXPECT_FALSE(compressing.empty()) << "writing before compressing";
        }
      }
      ASSERT_FALSE(compressing.empty());
      EXPECT_EQ(compressing.back().files, items.size());
      EXPECT_EQ(compressing.back().all_files, items.size());
      EXPECT_EQ(compressing.back().bytes, compressing.back().all_bytes);
      for (size_t i = 1; i < compressing.size(); ++i) {
        EXPECT_GE(compressing[i].bytes, compressing[i - 1].bytes);
      }
    }
  }
  size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left += entry.path().filename().string().find(".part") != std::string::npos;
  }
  EXPECT_EQ(left, 0u);
  // A file that cannot be read fails the whole archive, whichever part held it, and says which.
  items[25].source = dir / "missing";
  EXPECT_FALSE(publish::WriteZip(dir / "gone.zip", items, error, 6, 3));
  EXPECT_EQ(error, "cannot write " + dir / "gone.zip" + ": cannot read " + dir / "missing" +
                       ": No such file or directory");
}

// The entries copied into the archive are counted as they go in, with their bytes: a release's
// line once read "writing full-1.zip: 0 of 10,000 files, 14.0 of 24.3 MiB" to the end.
TEST(ZipWriterTest, WritingCountsTheEntriesCopiedAndTheirBytes) {
  TempDir dir;
  std::vector<publish::ZipItem> items;
  std::vector<uint64_t> sizes;
  uint32_t x = 9;
  for (int i = 0; i < 60; ++i) {
    // Sizes far apart, so that counting by entries and by bytes disagree.
    std::string bytes(i % 10 == 0 ? 300000 : 200 + 31 * i, '\0');
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 25);
    WriteText(dir / ("src" + std::to_string(i)), bytes);
    items.push_back({"Data/f" + std::to_string(i), dir / ("src" + std::to_string(i)), "", false});
    sizes.push_back(bytes.size());
  }
  std::vector<publish::Progress> writing;
  std::string error;
  ASSERT_TRUE(publish::WriteZip(dir / "a.zip", items, error, 6, 2, [&](const publish::Progress& p) {
    if (p.step == "writing") writing.push_back(p);
  })) << error;
  ASSERT_FALSE(writing.empty());
  uint64_t all_bytes = 0;
  for (uint64_t size : sizes) all_bytes += size;
  bool between = false;
  for (size_t k = 0; k < writing.size(); ++k) {
    const publish::Progress& p = writing[k];
    SCOPED_TRACE("report " + std::to_string(k) + ": " + publish::ProgressLine(p, 0));
    EXPECT_EQ(p.all_files, items.size());
    EXPECT_EQ(p.all_bytes, all_bytes);
    if (k > 0) {
      EXPECT_GE(p.files, writing[k - 1].files);
      EXPECT_GE(p.bytes, writing[k - 1].bytes);
    }
    // Entries go in in order: the bytes are those of the first `files` entries, and at most the
    // next one's besides.
    ASSERT_LE(p.files, sizes.size());
    uint64_t through = 0;
    for (size_t i = 0; i < p.files; ++i) through += sizes[i];
    EXPECT_GE(p.bytes, through);
    EXPECT_LE(p.bytes, through + (p.files < sizes.size() ? sizes[p.files] : 0));
    between |= p.files > 0 && p.files < p.all_files;
  }
  EXPECT_TRUE(between) << "no report while the entries were being written";
  EXPECT_EQ(writing.back().files, items.size());
  EXPECT_EQ(writing.back().bytes, all_bytes);
}

}  // namespace
