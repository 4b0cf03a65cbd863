#include "tools/publish/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

namespace publish {
namespace {

// 1980-01-01 00:00:00, the earliest time a zip entry can hold, in the MS-DOS format the
// directory stores. Given as DOS fields so that the time zone cannot change the bytes.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kExecutableMode = 0100755;
// Runs per thread: runs of equal bytes, several per thread, so that a thread that drew a run of
// hard-to-compress files does not keep the others waiting at the end.
constexpr uint64_t kRunsPerThread = 4;

std::string Reason(zip_t* archive) { return zip_strerror(archive); }

zip_source_t* SourceOf(zip_t* archive, const ZipItem& item) {
  if (!item.source.empty()) return zip_source_file(archive, item.source.c_str(), 0, -1);
  // The bytes stay owned by `item`, which outlives zip_close.
  return zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0);
}

// Adds `source` as `item`'s entry, deflated at `level`, with the fixed time and its mode. A
// source of compressed bytes already deflated is copied as it is.
bool AddSource(zip_t* archive, zip_source_t* source, const ZipItem& item, int level,
               std::string& error) {
  if (!source) {
    error = "cannot add " + item.name + ": " + Reason(archive);
    return false;
  }
  const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);
    error = "cannot add " + item.name + ": " + Reason(archive);
    return false;
  }
  const auto at = static_cast<zip_uint64_t>(index);
  const zip_uint32_t mode = item.executable ? kExecutableMode : kFileMode;
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level)) != 0 ||
      zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
    error = "cannot describe " + item.name + ": " + Reason(archive);
    return false;
  }
  return true;
}

// Errors below are libzip's reasons alone; WriteZip names the archive in front of them.
zip_t* Create(const std::string& path, std::string& error) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    error = zip_error_strerror(&reason);
    zip_error_fini(&reason);
  }
  return archive;
}

bool Close(zip_t* archive, std::string& error) {
  if (zip_close(archive) == 0) return true;
  error = Reason(archive);
  zip_discard(archive);
  return false;
}

// Items [first, end) compressed into one archive (the archive itself, or a part of it).
struct Run {
  size_t first = 0, end = 0;
  uint64_t bytes = 0;
  std::string path;
  std::atomic<uint64_t> done{0};  // bytes compressed so far, from libzip's progress
  std::string error;              // empty: written
};

uint64_t ItemBytes(const ZipItem& item) {
  if (item.source.empty()) return item.bytes.size();
  std::error_code ignored;  // a file that cannot be measured fails when it is read
  const uintmax_t size = std::filesystem::file_size(item.source, ignored);
  return ignored ? 0 : static_cast<uint64_t>(size);
}

void OnZipProgress(zip_t*, double fraction, void* data) {
  Run& run = *static_cast<Run*>(data);
  run.done = static_cast<uint64_t>(fraction * static_cast<double>(run.bytes));
}

bool WriteRun(const std::vector<ZipItem>& items, Run& run, int level) {
  zip_t* archive = Create(run.path, run.error);
  if (!archive) return false;
  for (size_t i = run.first; i < run.end; ++i) {
    if (!AddSource(archive, SourceOf(archive, items[i]), items[i], level, run.error)) {
      zip_discard(archive);
      return false;
    }
  }
  zip_register_progress_callback_with_state(archive, 0.001, OnZipProgress, nullptr, &run);
  if (!Close(archive, run.error)) return false;
  run.done = run.bytes;
  return true;
}

// Neighbouring items in runs of about `target` bytes each; at least one item a run.
std::vector<std::unique_ptr<Run>> Runs(const std::vector<uint64_t>& sizes, uint64_t target) {
  std::vector<std::unique_ptr<Run>> runs;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (runs.empty() || runs.back()->bytes >= target) {
      runs.push_back(std::make_unique<Run>());
      runs.back()->first = i;
    }
    runs.back()->end = i + 1;
    runs.back()->bytes += sizes[i];
  }
  return runs;
}

// The items and bytes of `runs` compressed so far.
Progress Measure(const std::vector<std::unique_ptr<Run>>& runs,
                    const std::vector<uint64_t>& sizes) {
  Progress p{"compressing"};
  for (const auto& run : runs) {
    const uint64_t done = run->done;
    p.bytes += done;
    uint64_t through = 0;
    for (size_t i = run->first; i < run->end; ++i) {
      through += sizes[i];
      if (through > done) break;
      ++p.files;
    }
  }
  for (uint64_t size : sizes) p.all_bytes += size;
  p.all_files = sizes.size();
  return p;
}

// The join's progress, from libzip's fraction of the archive written (bytes only: the entries
// are copied as they are).
struct Writing {
  const ProgressFn& progress;
  Progress counts;
};

void OnWriting(zip_t*, double fraction, void* data) {
  Writing& writing = *static_cast<Writing*>(data);
  writing.counts.bytes =
      static_cast<uint64_t>(fraction * static_cast<double>(writing.counts.all_bytes));
  writing.counts.files = fraction >= 1 ? writing.counts.all_files : 0;
  writing.progress(writing.counts);
}

// Copies every entry of the part archives, compressed as they are, into the archive at `path`.
bool Join(const std::string& path, const std::vector<ZipItem>& items,
          const std::vector<std::unique_ptr<Run>>& runs, int level, const ProgressFn& progress,
          std::string& error) {
  zip_t* archive = Create(path, error);
  if (!archive) return false;
  std::vector<zip_t*> parts;
  bool added = true;
  for (const auto& run : runs) {
    int code = 0;
    zip_t* part = zip_open(run->path.c_str(), ZIP_RDONLY, &code);
    if (!part) {
      error = "cannot read back its part " + run->path;
      added = false;
      break;
    }
    parts.push_back(part);
    for (size_t i = run->first; added && i < run->end; ++i) {
      zip_source_t* source = zip_source_zip(archive, part, i - run->first, 0, 0, -1);
      added = AddSource(archive, source, items[i], level, error);
    }
    if (!added) break;
  }
  // The parts stay open until the archive is closed: their bytes are read then.
  Writing writing{progress, {"writing", 0, items.size(), 0, 0}};
  for (const auto& run : runs) writing.counts.all_bytes += run->bytes;
  if (progress) {
    zip_register_progress_callback_with_state(archive, 0.001, OnWriting, nullptr, &writing);
  }
  const bool closed = added ? Close(archive, error) : (zip_discard(archive), false);
  for (zip_t* part : parts) zip_discard(part);
  return closed;
}

// The runs are compressed into parts beside the archive at once and then joined, one run too:
// libzip writes an entry it compresses itself a little differently from one it copies when its
// compressed size is not known in advance (near 4 GiB it plans for zip64), so the archive
// always comes from copies, whatever the number of runs.
bool WriteRuns(const std::string& path, const std::vector<ZipItem>& items, std::string& error,
               int level, int threads, const ProgressFn& progress) {
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const ZipItem& item : items) total += sizes.emplace_back(ItemBytes(item));
  const uint64_t runs_wanted = threads == 1 ? 1 : kRunsPerThread * threads;
  auto runs = Runs(sizes, std::max<uint64_t>(1, (total + runs_wanted - 1) / runs_wanted));
  for (size_t k = 0; k < runs.size(); ++k) runs[k]->path = path + ".part" + std::to_string(k);
  RunOnWorkers(
      runs.size(), threads, [&](size_t k) { return WriteRun(items, *runs[k], level); },
      [&] {
        if (progress) progress(Measure(runs, sizes));
      });
  bool ok = true;
  for (const auto& run : runs) {
    if (!run->error.empty() && ok) {
      error = run->error;
      ok = false;
    }
  }
  if (ok && progress) progress(Measure(runs, sizes));
  if (ok) ok = Join(path, items, runs, level, progress, error);
  std::error_code ignored;
  for (const auto& run : runs) std::filesystem::remove(run->path, ignored);
  return ok;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, std::string& error,
              int level, int threads, const ProgressFn& progress) {
  if (items.empty()) {  // libzip would write no file at all
    error = "cannot write " + path + ": an archive needs at least one file";
    return false;
  }
  if (WriteRuns(path, items, error, level, ChooseThreads(threads), progress)) return true;
  error = "cannot write " + path + ": " + error;
  return false;
}

}  // namespace publish
