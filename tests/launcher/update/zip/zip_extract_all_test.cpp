/*
 * Packs small archives with Python's zip writer, opens them, and hands pointers to their entries
 * to ExtractAll, which writes below a temporary folder. The tests then compare the files on disk,
 * their modes and inodes, or the exact error text. An archive must be opened before its entries
 * are listed, and the reader must outlive the pointers taken from it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/update/zip/zip_reader.h"
#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PyEntry;

// Spreads the files over up to 21 folders and alternates stored (even i) with deflated (odd i)
// entries: file 8 is d1/sub2/f8, stored.
std::vector<PyEntry> ManyFiles(int count, size_t bytes) {
  std::vector<PyEntry> entries;
  for (int i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + "/sub" + std::to_string(i % 3) + "/f" + std::to_string(i);
    // Starting with the name makes each file's contents different, so an entry written to another
    // entry's path shows up in the comparison.
    std::string data = name + ":";
    while (data.size() < bytes) data += std::to_string(i * 31 + data.size());
    entries.push_back({name, data, i % 2 ? 8 : 0});
  }
  return entries;
}

// Uses EXPECT because ASSERT needs a void function; the returned flag lets the caller stop
// instead. An archive without entries also answers false.
bool OpenPythonZip(const testing_support::TempDir& dir, const std::vector<PyEntry>& entries,
                   update::ZipReader& reader) {
  std::string error;
  EXPECT_TRUE(testing_support::WritePythonZip(dir / "a.zip", entries, {}, error)) << error;
  EXPECT_TRUE(reader.Open(dir / "a.zip", error)) << error;
  return !reader.entries().empty();
}

// The pointers refer to the reader's own entries, so the reader's next Open or its end makes them
// invalid.
std::vector<const update::ZipEntry*> All(const update::ZipReader& reader) {
  std::vector<const update::ZipEntry*> all;
  for (const update::ZipEntry& entry : reader.entries()) all.push_back(&entry);
  return all;
}

TEST(ZipExtractAll, WorkerCountFollowsTheEntriesAndTheLimit) {
  struct Case {
    size_t entries;
    int limit;
    int workers;
  };
  // The rows fit one worker per full 64 entries, at least one and at most the limit: 127 / 64
  // gives 1, 128 / 64 gives 2, and 1000 / 64 gives 15 unless the limit is lower.
  const Case cases[] = {
      {0, 8, 1},     {100, 8, 1},  {127, 8, 1},   {128, 8, 2},   {1000, 8, 8},
      {1000, 2, 2},  {1000, 15, 15}, {1000, 32, 15}, {20000, 2, 2}, {640, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(update::ZipReader::WorkerCount(c.entries, c.limit), c.workers)
        << c.entries << " entries, limit " << c.limit;
  }
  const int limit = update::ZipReader::DefaultThreadLimit();
  EXPECT_GE(limit, 2);
  EXPECT_LE(limit, 8);
  EXPECT_EQ(update::ZipReader::WorkerCount(1000, limit), std::min(15, limit));
}

TEST(ZipExtractAll, WritesEveryEntryBelowTheFolder) {
  testing_support::TempDir dir;
  const std::vector<PyEntry> entries = ManyFiles(1000, 300);
  update::ZipReader reader;
  ASSERT_TRUE(OpenPythonZip(dir, entries, reader));
  // No lock guards this list, which works only while progress runs on the calling thread; the
  // callback records whether it does.
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  const std::thread::id caller = std::this_thread::get_id();
  bool progress_on_caller = true;
  std::string error;
  ASSERT_TRUE(reader.ExtractAll(All(reader), dir / "out", error,
                                [&](uint64_t done, uint64_t total) {
                                  progress_on_caller &= std::this_thread::get_id() == caller;
                                  seen.emplace_back(done, total);
                                  return true;
                                }))
      << error;
  for (const PyEntry& entry : entries) {
    ASSERT_EQ(testing_support::ReadText(dir / ("out/" + entry.name)), entry.data) << entry.name;
  }
  ASSERT_FALSE(seen.empty());
  // Progress counts entries, not bytes, and the last report must cover all 1000.
  EXPECT_EQ(seen.back(), std::make_pair(uint64_t{1000}, uint64_t{1000}));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(progress_on_caller);
}

TEST(ZipExtractAll, ProgressThatAnswersFalseCancels) {
  testing_support::TempDir dir;
  update::ZipReader reader;
  ASSERT_TRUE(OpenPythonZip(dir, ManyFiles(3000, 2000), reader));
  std::string error;
  uint64_t done_when_asked = 0;
  // One worker, so the extraction surely outlasts the first 20 ms poll.
  EXPECT_FALSE(reader.ExtractAll(All(reader), dir / "out", error,
                                 [&](uint64_t done, uint64_t) {
                                   done_when_asked = done;
                                   return false;
                                 },
                                 1));
  EXPECT_EQ(error, "cancelled");
  EXPECT_LT(done_when_asked, 3000u);
}

TEST(ZipExtractAll, GivesExecutePermissionOnlyToExecutableModes) {
  testing_support::TempDir dir;
  update::ZipReader reader;
  ASSERT_TRUE(OpenPythonZip(dir, {{"play.sh", "#!/bin/sh\n", 8, 0100755}, {"a/data.txt", "d", 0, 0100644}}, reader));
  std::string error;
  ASSERT_TRUE(reader.ExtractAll(All(reader), dir / "out", error)) << error;
  struct stat info;
  ASSERT_EQ(stat((dir / "out/play.sh").c_str(), &info), 0);
  // All three execute bits are required, for owner, group and others, not just one of them.
  EXPECT_EQ(info.st_mode & 0111, 0111u);
  ASSERT_EQ(stat((dir / "out/a/data.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST(ZipExtractAll, OverwritesExistingFilesInPlace) {
  testing_support::TempDir dir;
  update::ZipReader reader;
  ASSERT_TRUE(OpenPythonZip(dir, {{"a.txt", "new", 8}}, reader));
  // Longer than the new contents on purpose: without truncation the file would read "newer and
  // longer".
  testing_support::WriteText(dir / "out/a.txt", "older and longer");
  struct stat before, after;
  ASSERT_EQ(stat((dir / "out/a.txt").c_str(), &before), 0);
  std::string error;
  ASSERT_TRUE(reader.ExtractAll(All(reader), dir / "out", error)) << error;
  ASSERT_EQ(stat((dir / "out/a.txt").c_str(), &after), 0);
  // The same inode means the existing file was rewritten, not replaced by a new one under its
  // name.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(testing_support::ReadText(dir / "out/a.txt"), "new");
}

TEST(ZipExtractAll, ReportsTheFirstFailure) {
  testing_support::TempDir dir;
  std::vector<PyEntry> entries = ManyFiles(200, 100);
  entries.push_back({"d1/bad.txt", "will fail its CRC", 8});
  std::string error;
  ASSERT_TRUE(testing_support::WritePythonZip(dir / "a.zip", entries, {}, error)) << error;
  // The CRC of the last entry, d1/bad.txt, is off by one in the directory.
  std::string bytes = testing_support::ReadBytes(dir / "a.zip");
  // ManyFiles made entries 0 to 199, so the added one is 200. Its data stays intact, so the
  // failure shows that the CRC in the directory is the one compared.
  const size_t header = testing_support::CentralHeaderAt(bytes, 200);
  testing_support::PutLe32(bytes, header + 16, testing_support::GetLe32(bytes, header + 16) + 1);
  testing_support::WriteBytes(dir / "a.zip", bytes);
  update::ZipReader reader;
  ASSERT_TRUE(reader.Open(dir / "a.zip", error)) << error;
  int calls_after_failure = 0;
  EXPECT_FALSE(reader.ExtractAll(All(reader), dir / "out", error, [&](uint64_t done, uint64_t total) {
    // Counts the reports that claim all 201 entries are done; the failed entry must keep that from
    // happening.
    calls_after_failure += done == total;
    return true;
  }));
  EXPECT_EQ(error, "zip entry failed its check: d1/bad.txt");
  EXPECT_EQ(calls_after_failure, 0);
}

TEST(ZipExtractAll, ReportsAFileThatCannotBeWritten) {
  testing_support::TempDir dir;
  update::ZipReader reader;
  ASSERT_TRUE(OpenPythonZip(dir, {{"a/b.txt", "b", 8}}, reader));
  // A plain file named "a" keeps the folder out/a from being made, so out/a/b.txt has nowhere to
  // go.
  testing_support::WriteText(dir / "out/a", "a file where the folder should be");
  std::string error;
  EXPECT_FALSE(reader.ExtractAll(All(reader), dir / "out", error));
  EXPECT_EQ(error, "cannot write " + dir / "out/a/b.txt" + " (disk full?)");
}

TEST(ZipExtractAll, ReportsAnArchiveThatVanished) {
  testing_support::TempDir dir;
  update::ZipReader reader;
  ASSERT_TRUE(OpenPythonZip(dir, {{"a.txt", "a", 8}}, reader));
  // Open has already succeeded, so the error below shows that ExtractAll opens the archive again
  // by its path.
  std::filesystem::remove(dir / "a.zip");
  std::string error;
  EXPECT_FALSE(reader.ExtractAll(All(reader), dir / "out", error));
  EXPECT_EQ(error, "cannot open " + dir / "a.zip");
}

}  // namespace
