#include "tools/publish/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "launcher/update/zip/raw_inflate.h"
#include "launcher/update/zip/zip_bytes.h"
#include "tools/publish/raw_deflate.h"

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
constexpr size_t kReadPiece = 1 << 20;  // a file is read and deflated a mebibyte at a time

std::string Reason(zip_t* archive) { return zip_strerror(archive); }

// Adds `source` as `item`'s entry, deflated, with the fixed time and its mode. The source gives
// bytes already deflated, which libzip copies as they are.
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

// One item's deflated bytes in its part file.
struct Deflated {
  uint64_t offset = 0;      // where its stream starts in the part
  uint64_t compressed = 0;  // the stream's bytes
  uint64_t size = 0;        // the item's own bytes
  uint32_t crc = 0;
};

// Items [first, end) deflated one after another into a part file beside the archive.
struct Run {
  size_t first = 0, end = 0;
  uint64_t bytes = 0;
  std::string path;
  std::vector<Deflated> deflated;  // per item of the run, once written
  std::atomic<uint64_t> done{0};   // the run's item bytes compressed so far
  std::string error;               // empty: written
};

uint64_t ItemBytes(const ZipItem& item) {
  if (item.source.empty()) return item.bytes.size();
  std::error_code ignored;  // a file that cannot be measured fails when it is read
  const uintmax_t size = std::filesystem::file_size(item.source, ignored);
  return ignored ? 0 : static_cast<uint64_t>(size);
}

// Deflates one item's bytes onto the end of `part`; `read` holds the pieces of a file.
bool DeflateItem(const ZipItem& item, RawDeflate& deflate, std::FILE* part,
                 std::vector<unsigned char>& read, Deflated& d, Run& run) {
  d.offset = static_cast<uint64_t>(ftello(part));
  const auto out = [&](const unsigned char* bytes, size_t size) {
    d.compressed += size;
    return std::fwrite(bytes, 1, size, part) == size;
  };
  const auto add = [&](const unsigned char* bytes, size_t size, bool last) {
    d.crc = update::Crc32(d.crc, bytes, size);
    d.size += size;
    run.done += size;
    errno = 0;
    if (deflate.Add(bytes, size, last, out)) return true;
    run.error = std::ferror(part) ? "cannot write its part " + run.path + ": " + std::strerror(errno)
                                  : "cannot compress " + item.name;
    return false;
  };
  // Bytes in memory go in pieces of a file's size too: the compressors count in 32 bits, and
  // the same bytes give the same stream whether they came from a file or from memory.
  if (item.source.empty()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(item.bytes.data());
    size_t left = item.bytes.size();
    for (;;) {
      const size_t piece = std::min(left, read.size());
      const bool last = piece < read.size();
      if (!add(bytes, piece, last)) return false;
      if (last) return true;
      bytes += piece;
      left -= piece;
    }
  }
  const update::zip_bytes::File file(std::fopen(item.source.c_str(), "rb"));
  if (!file) {
    run.error = "cannot read " + item.source + ": " + std::strerror(errno);
    return false;
  }
  for (;;) {
    const size_t got = std::fread(read.data(), 1, read.size(), file.get());
    if (std::ferror(file.get())) {
      run.error = "cannot read " + item.source + ": " + std::strerror(errno);
      return false;
    }
    const bool last = got < read.size();
    if (!add(read.data(), got, last)) return false;
    if (last) return true;
  }
}

bool WriteRun(const std::vector<ZipItem>& items, Run& run, int level) {
  const update::zip_bytes::File part(std::fopen(run.path.c_str(), "wb"));
  if (!part) {
    run.error = "cannot write its part " + run.path + ": " + std::strerror(errno);
    return false;
  }
  RawDeflate deflate(level);
  if (!deflate.ready()) {
    run.error = "the compressor failed to start";
    return false;
  }
  std::vector<unsigned char> read(kReadPiece);
  run.deflated.resize(run.end - run.first);
  for (size_t i = run.first; i < run.end; ++i) {
    if ((i > run.first && !deflate.Restart()) ||
        !DeflateItem(items[i], deflate, part.get(), read, run.deflated[i - run.first], run)) {
      if (run.error.empty()) run.error = "cannot compress " + items[i].name;
      return false;
    }
  }
  if (std::fflush(part.get()) != 0) {
    run.error = "cannot write its part " + run.path + ": " + std::strerror(errno);
    return false;
  }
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

// What the join has copied into the archive, counted by the entries' sources as libzip reads
// them: libzip's own fraction steps by entries, whatever their sizes, so it gives neither count.
// Command's thread (inside zip_close).
struct Copied {
  uint64_t files = 0;    // entries read to their end
  uint64_t bytes = 0;    // their own (uncompressed) bytes
  uint64_t partial = 0;  // the entry being read: its own bytes in proportion to those read
};

// The join's progress, reported at libzip's ticks with the counts of Copied.
struct Writing {
  const ProgressFn& progress;
  Progress counts;
  Copied copied;
};

void OnWriting(zip_t*, double, void* data) {
  Writing& writing = *static_cast<Writing*>(data);
  writing.counts.files = writing.copied.files;
  writing.counts.bytes =
      std::min(writing.copied.bytes + writing.copied.partial, writing.counts.all_bytes);
  writing.progress(writing.counts);
}

// Bits 1 and 2 of a deflated entry's flags say how hard it was compressed: "fast" for levels 1
// and 2, "maximum" for 8 and 9, as libzip marks the entries it deflates itself.
constexpr zip_uint16_t kLevelFlagsMask = 0x0006;

zip_uint16_t LevelFlags(int level) {
  if (level < 3) return 0x0004;
  if (level > 7) return 0x0002;
  return 0;
}

// One entry's deflated bytes read from its part, with what libzip needs to copy them as they
// are: the compression method, both sizes and the CRC-32. (libzip still plans the entry's zip64
// record from the uncompressed size alone, as for an entry it deflates itself: which is why
// zlib's levels give the bytes libzip's own deflating gave.)
struct PartEntry {
  int part = -1;  // the part's descriptor, open for the whole join
  Deflated deflated;
  zip_uint16_t level_flags = 0;
  uint64_t read = 0;
  zip_error_t error;
  Copied* copied = nullptr;  // where the entry counts itself once read to its end
  bool counted = false;
};

// After a read, and as the entry is closed: the entry's share of the copied bytes while it is
// read, then the entry itself once it is whole (once).
void CountCopied(PartEntry& entry) {
  Copied& copied = *entry.copied;
  const Deflated& d = entry.deflated;
  if (entry.read < d.compressed) {
    copied.partial = static_cast<uint64_t>(static_cast<double>(d.size) *
                                           static_cast<double>(entry.read) /
                                           static_cast<double>(d.compressed));
    return;
  }
  if (entry.counted) return;
  entry.counted = true;
  ++copied.files;
  copied.bytes += d.size;
  copied.partial = 0;
}

zip_int64_t ReadPartEntry(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  PartEntry& entry = *static_cast<PartEntry*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      entry.read = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const uint64_t want = std::min<uint64_t>(length, entry.deflated.compressed - entry.read);
      if (want == 0) return 0;
      ssize_t got = -1;
      do {
        got = pread(entry.part, data, want, static_cast<off_t>(entry.deflated.offset + entry.read));
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        // A part shorter than what was written into it is damage, not a read error.
        zip_error_set(&entry.error, got < 0 ? ZIP_ER_READ : ZIP_ER_EOF, got < 0 ? errno : 0);
        return -1;
      }
      entry.read += static_cast<uint64_t>(got);
      CountCopied(entry);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      if (entry.read == entry.deflated.compressed) CountCopied(entry);  // read whole
      return 0;
    case ZIP_SOURCE_FREE:  // the entry belongs to Join
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = entry.deflated.size;
      stat->comp_size = entry.deflated.compressed;
      stat->crc = entry.deflated.crc;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
      return sizeof *stat;
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      auto* attributes = static_cast<zip_file_attributes_t*>(data);
      attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
      attributes->general_purpose_bit_flags = entry.level_flags;
      attributes->general_purpose_bit_mask = kLevelFlagsMask;
      return sizeof *attributes;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&entry.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_GET_FILE_ATTRIBUTES,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&entry.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Open descriptors of the parts, closed however the join ends.
struct Parts {
  std::vector<int> descriptors;
  ~Parts() {
    for (int fd : descriptors) close(fd);
  }
};

// Copies every entry's deflated bytes from the parts into the archive at `path`, in order.
bool Join(const std::string& path, const std::vector<ZipItem>& items,
          const std::vector<std::unique_ptr<Run>>& runs, int level, const ProgressFn& progress,
          std::string& error) {
  Parts parts;
  std::vector<PartEntry> entries(items.size());
  Writing writing{progress, {"writing", 0, items.size(), 0, 0}, {}};
  for (const auto& run : runs) writing.counts.all_bytes += run->bytes;
  for (const auto& run : runs) {
    const int fd = open(run->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = "cannot read back its part " + run->path;
      return false;
    }
    parts.descriptors.push_back(fd);
    for (size_t i = run->first; i < run->end; ++i) {
      entries[i].part = fd;
      entries[i].deflated = run->deflated[i - run->first];
      entries[i].level_flags = LevelFlags(level);
      entries[i].copied = &writing.copied;
      zip_error_init(&entries[i].error);
    }
  }
  zip_t* archive = Create(path, error);
  bool added = archive != nullptr;
  for (size_t i = 0; added && i < items.size(); ++i) {
    zip_source_t* source = zip_source_function(archive, ReadPartEntry, &entries[i]);
    added = AddSource(archive, source, items[i], level, error);
  }
  if (added && progress) {
    zip_register_progress_callback_with_state(archive, 0.001, OnWriting, nullptr, &writing);
  }
  // The entries' sources read the parts until the archive is closed.
  bool closed = false;
  if (added) {
    closed = Close(archive, error);
  } else if (archive) {
    zip_discard(archive);
  }
  for (PartEntry& entry : entries) zip_error_fini(&entry.error);
  return closed;
}

// The runs are deflated into parts beside the archive at once, then libzip copies every entry's
// deflated bytes into the archive, in order, whatever the number of runs.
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
