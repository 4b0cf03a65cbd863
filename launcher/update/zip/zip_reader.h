// update::ZipReader: reads the update server's zip archives (stored and deflated entries, zip64
// sizes and offsets, one disk) and copies entries out, checking every entry's size and CRC-32 on
// the way. Used by the install transaction to stage archives. Open, Find, Copy, Extract and Read
// run on the caller's thread (the updater worker); ExtractAll runs extraction workers of its own
// and joins them before it returns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace update {

// One central-directory record. Sizes, CRC and method come from the directory only, never from
// a local header or a data descriptor.
struct ZipEntry {
  std::string name;                  // exactly as stored: "/" separators, no decoding
  uint64_t local_header_offset = 0;  // where the entry's local header begins
  uint64_t compressed_size = 0;      // bytes of entry data in the archive
  uint64_t uncompressed_size = 0;    // bytes after inflation
  uint32_t crc = 0;                  // CRC-32 of the uncompressed bytes
  uint32_t external_attributes = 0;  // the upper 16 bits hold the Unix mode
  uint16_t method = 0;               // 0 stored, 8 deflated; others are refused when copied

  uint32_t UnixMode() const { return external_attributes >> 16; }
  bool IsSymbolicLink() const { return (UnixMode() & 0170000) == 0120000; }
  bool IsExecutable() const { return (UnixMode() & 0111) != 0; }
};

class ZipReader {
 public:
  // Receives an entry's bytes in pieces; false stops the copy.
  using Sink = std::function<bool(const char* bytes, size_t length)>;
  // Called with (files done, files in total) on the calling thread; false cancels.
  using Progress = std::function<bool(uint64_t done, uint64_t total)>;

  // Reads the central directory of `path`. The previous entries are dropped first, also when
  // opening fails. The archive is not kept open: every copy opens it anew.
  [[nodiscard]] bool Open(const std::string& path, std::string& error);

  // Where the central directory of `path` lies (`offset` and `size` in bytes), read from the end
  // records alone, without reading the directory: for a caller that holds only the archive's
  // last kTailBytes so far and fetches the directory next. A directory larger than its entry
  // count could need (46 bytes and the longest name, extra field and comment each) is refused.
  [[nodiscard]] static bool LocateDirectory(const std::string& path, uint64_t& offset,
                                            uint64_t& size, std::string& error);
  // The archive's last bytes that always hold its end records: the end record with the longest
  // comment, the zip64 locator and the zip64 end record before it.
  static constexpr uint64_t kTailBytes = 22 + 65535 + 20 + 56;

  // The first entry of that exact name, or null.
  const ZipEntry* Find(const std::string& name) const;

  // Copies one entry's uncompressed bytes from `stream`, an open binary stream on the archive,
  // to `sink`. Nothing beyond the stated uncompressed size ever reaches the sink.
  [[nodiscard]] static bool CopyFrom(std::FILE* stream, const ZipEntry& entry, const Sink& sink,
                       std::string& error);
  // CopyFrom on a stream of its own.
  [[nodiscard]] bool Copy(const ZipEntry& entry, const Sink& sink, std::string& error) const;
  // Writes one entry to a file, creating its parent folders; an entry with any execute bit in
  // its Unix mode is made executable for everyone.
  [[nodiscard]] bool Extract(const ZipEntry& entry, const std::string& destination, std::string& error) const;
  // Writes `entries` (pointers into this reader's entries) below `folder` at their names, in
  // parallel. `threads` below 1 means "choose" (the processors, 2 to 8). Workers never create
  // folders: every parent folder is made first, on the calling thread.
  [[nodiscard]] bool ExtractAll(const std::vector<const ZipEntry*>& entries, const std::string& folder,
                  std::string& error, const Progress& progress = nullptr, int threads = 0) const;
  // One entry into memory; entries over 64 MiB are refused.
  [[nodiscard]] bool Read(const ZipEntry& entry, std::string& out, std::string& error) const;

  const std::string& path() const { return path_; }
  // In central-directory order, duplicates included.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // How many extraction workers ExtractAll starts for `entry_count` entries and a thread limit
  // (already resolved from "choose"). Exposed so tests can check the rule.
  static int WorkerCount(size_t entry_count, int thread_limit);
  // The thread limit that "choose" resolves to on this machine.
  static int DefaultThreadLimit();

 private:
  bool ReadDirectory(std::FILE* file, uint64_t offset, uint64_t size, uint64_t count,
                     std::string& error);

  std::string path_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, size_t> index_;  // name -> first entry of that name
};

}  // namespace update
