// A repair's fetch of only the bytes that hold the broken files: the archive's tail and central
// directory first, then each broken entry (local header and data, neighbours joined) by range,
// all written at their own offsets into a sparse copy of the archive in the download folder. The
// zip reader then stages from the copy as from the whole archive, checking each entry's CRC-32,
// and the repair checks each staged file's size and SHA-256 against the file list (which the
// signed list's digest covers), so every byte installed is still verified without the archive's
// own digest. Anything unexpected sends the archive back to being fetched whole. Runs on the
// updater worker.
#include <algorithm>
#include <filesystem>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/update/feed/file_index.h"
#include "launcher/update/http.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/updater.h"
#include "launcher/update/zip/zip_reader.h"

namespace update {
namespace {

// Entries closer than this are fetched in one request, the bytes between them included.
constexpr uint64_t kJoinGap = 64 << 10;

// Failures after which fetching the range again cannot help.
bool Final(Http::Failure kind) {
  return kind == Http::Failure::kCancelled || kind == Http::Failure::kNotFound ||
         kind == Http::Failure::kLocalWrite || kind == Http::Failure::kRangeRefused;
}

// An empty file of `size` bytes that takes no disk space until written.
bool MakeSparse(const std::string& path, uint64_t size) {
  std::error_code error;
  std::filesystem::remove(path, error);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fclose(file) != 0) return false;
  std::filesystem::resize_file(path, size, error);
  return !error;
}

std::vector<std::string> Paths(const std::vector<FileIndexEntry>& files) {
  std::vector<std::string> paths;
  for (const FileIndexEntry& file : files) paths.push_back(file.path);
  return paths;
}

// Whether the directory's `entry` gives `file` the execute bit it should have. The file list's
// bit is signed; a list from before it had one leaves the damaged file still installed (put
// there from a signed archive) as the only witness, and a missing file none: its mode is then
// left to the whole archive, whose digest covers it.
bool ExecuteBitVouchedFor(const std::string& installed, const FileIndexEntry& file,
                          const ZipEntry& entry) {
  namespace fs = std::filesystem;
  switch (file.mode) {
    case FileIndexEntry::Mode::kExecutable: return entry.IsExecutable();
    case FileIndexEntry::Mode::kPlain: return !entry.IsExecutable();
    case FileIndexEntry::Mode::kUnsaid: break;
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(installed, error);
  if (error || !fs::is_regular_file(status)) return false;
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return ((status.permissions() & exec) != fs::perms::none) == entry.IsExecutable();
}

}  // namespace

bool Updater::FetchRangeRetrying(const RepairSource& source, const ByteRange& range,
                                 uint64_t before, uint64_t whole, Message& error) {
  const Archive& archive = *source.archive;
  uint64_t got = 0;
  for (int attempt = 1; attempt <= config_.retries + 1; ++attempt) {
    if (cancel_) {
      error = Message::Verbatim(Http::kCancelledText);
      return false;
    }
    if (attempt >= 2) WaitBeforeAttempt(attempt);
    uint64_t written = 0;
    Http::Failure kind = Http::Failure::kNone;
    const bool fetched = Http::FetchRange(
        ArchiveUrl(archive), source.copy, range.first + got, range.length - got, archive.size,
        error, &cancel_,
        [&](uint64_t in_range) {
          written = in_range;
          ReportDownload(before + got, whole, range.length - got, in_range);
        },
        config_.ca_file, &kind, config_.max_rate);
    if (fetched) return true;
    got += written;  // a cut connection resumes where its bytes ended
    if (got >= range.length) return true;  // all here; the entries' checks judge the bytes
    if (Final(kind) || cancel_) return false;
  }
  return false;
}

bool Updater::PlanRanges(RepairSource& source, const std::string& label, uint64_t before) {
  source.ranged = FindRanges(source, label, before);
  if (!source.ranged) {
    source.ranges.clear();
    if (!source.copy.empty()) RemovePath(source.copy);
    source.copy.clear();
  }
  return source.ranged;
}

bool Updater::FetchToPlan(RepairSource& source, const ByteRange& range, uint64_t before,
                          Message& error) {
  const uint64_t done = before + source.fetched;
  Set([&](State& s) {
    s.done = done;
    s.total = done + range.length;
  });
  if (!FetchRangeRetrying(source, range, done, done + range.length, error)) return false;
  source.fetched += range.length;
  return true;
}

bool Updater::FindRanges(RepairSource& source, const std::string& label, uint64_t before) {
  const Archive& archive = *source.archive;
  if (archive.size == 0 || archive.size < config_.ranges_from) return false;
  std::error_code ignored;  // a folder that cannot be made fails the copy below
  std::filesystem::create_directories(DownloadDir(), ignored);
  source.copy = DownloadDir() + "/" + archive.file + ".ranges";
  if (!MakeSparse(source.copy, archive.size)) return false;
  const uint64_t tail = std::min(archive.size, ZipReader::kTailBytes);
  Set([&](State& s) {
    s.phase = Phase::Downloading;
    s.status = FormatText(Lang::TFmt("launcher.Updater.downloading", "Downloading %s"), label);
    s.item = archive.file;
    s.done = before;
    s.total = before + tail;
    s.rate = 0;
  });
  Message failure;  // what failed here only sends the repair to the whole archive
  if (!FetchToPlan(source, {archive.size - tail, tail}, before, failure)) return false;
  uint64_t directory = 0, directory_size = 0;
  std::string error;
  if (!ZipReader::LocateDirectory(source.copy, directory, directory_size, error)) return false;
  // A directory that is most of the archive is no saving, and a lie would cost a second download.
  if (directory_size > archive.size / 2) return false;
  if (directory < archive.size - tail &&
      !FetchToPlan(source, {directory, archive.size - tail - directory}, before, failure)) {
    return false;
  }
  ZipReader reader;
  if (!reader.Open(source.copy, error)) return false;
  std::vector<const ZipEntry*> wanted;
  for (const FileIndexEntry& file : *source.files) {
    // Unlike the whole archive's, this directory is checked by no digest: an entry must agree
    // with the signed file list on its size (so no entry can unpack to more than the file) and
    // on its execute bit.
    const ZipEntry* entry = reader.Find(file.path);
    if (entry == nullptr || entry->uncompressed_size != file.size ||
        !ExecuteBitVouchedFor(config_.root + "/" + file.path, file, *entry)) {
      return false;  // the whole archive decides
    }
    wanted.push_back(entry);
  }
  if (!EntryRanges(reader.entries(), wanted, directory, kJoinGap, source.ranges)) return false;
  // What the tail and the directory brought is in the copy already.
  const uint64_t have = std::min(directory, archive.size - tail);
  std::erase_if(source.ranges, [&](const ByteRange& range) { return range.first >= have; });
  for (ByteRange& range : source.ranges) range.length = std::min(range.end(), have) - range.first;
  // Ranges that are most of the archive are better fetched in one piece that can be checked.
  if (RangeBytes(source.ranges) + source.fetched > archive.size / 2) {
    source.ranges.clear();
    return false;
  }
  return true;
}

bool Updater::RepairFromRanges(Transaction& transaction, const RepairSource& source,
                               const std::string& label, uint64_t before, uint64_t whole) {
  Set([&](State& s) {
    s.status = FormatText(Lang::TFmt("launcher.Updater.downloading", "Downloading %s"), label);
    s.item = source.archive->file;
  });
  Message failure;  // the whole archive is fetched instead: this is never said
  for (const ByteRange& range : source.ranges) {
    if (!FetchRangeRetrying(source, range, before, whole, failure)) return false;
    before += range.length;
  }
  std::string error;
  return transaction.StageOnly(source.copy, Paths(*source.files), error) &&
         StagedAsListed(*source.files, source.archive->file, failure);
}

bool Updater::RepairFromArchive(Transaction& transaction, const RepairSource& source,
                                const std::string& label, uint64_t before, uint64_t whole) {
  std::string path;
  Message error;
  if (!Fetch(*source.archive, label, before, whole, path, error)) {
    FailRepair(transaction, error);
    return false;
  }
  std::string staging;
  if (!transaction.StageOnly(path, Paths(*source.files), staging)) {
    error = Message::Verbatim(staging);
  } else if (StagedAsListed(*source.files, source.archive->file, error)) {
    return true;
  }
  FailRepair(transaction, Message::TFmt("launcher.Updater.the_repair_could_not_be_2",
                                        "The repair could not be unpacked: %s", error));
  return false;
}

void Updater::FailRepair(Transaction& transaction, const Message& error) {
  transaction.Abandon();
  Fail(cancel_ ? Message::Get("launcher.Updater.repair_stopped", "Repair stopped") : error, false);
}

}  // namespace update
