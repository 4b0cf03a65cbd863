#include "launcher/update/zip/zip_reader.h"
#include "launcher/update/zip/zip_bytes.h"

#include <algorithm>

namespace update {
namespace {

using namespace zip_bytes;

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kLargestTail = kEndRecordBytes + 65535;  // the end record and a full comment
constexpr uint64_t kLocatorBytes = 20;
constexpr uint64_t kZip64EndBytes = 56;
constexpr uint64_t kCentralHeaderBytes = 46;
// A central header with the longest name, extra field and comment the format allows.
constexpr uint64_t kLargestCentralHeader = kCentralHeaderBytes + 3 * 65535;
constexpr uint64_t kMostEntries = 10000000;
constexpr uint32_t kSizeInZip64 = 0xFFFFFFFF;

bool FileSize(std::FILE* file, uint64_t& size) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  size = end < 0 ? 0 : static_cast<uint64_t>(end);
  return end >= 0;
}

// The position of the end record in `tail` nearest its end, or -1.
int64_t FindEndRecord(const std::vector<unsigned char>& tail) {
  for (int64_t at = static_cast<int64_t>(tail.size() - kEndRecordBytes); at >= 0; --at) {
    if (Le32(tail.data() + at) == kEndSignature) return at;
  }
  return -1;
}

struct DirectoryPlace {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

bool ReadZip64End(std::FILE* file, uint64_t offset, DirectoryPlace& place) {
  unsigned char record[kZip64EndBytes];
  if (!ReadAt(file, offset, record, sizeof record)) return false;
  if (Le32(record) != kZip64EndSignature) return false;
  place = {Le64(record + 32), Le64(record + 40), Le64(record + 48)};
  return true;
}

// The zip64 extended-information block replaces, in this order, each header field that holds
// 0xFFFFFFFF, as long as the block still has 8 bytes for it.
void ReadZip64Extra(const unsigned char* extra, size_t length, uint32_t header_uncompressed,
                    uint32_t header_compressed, uint32_t header_offset, ZipEntry& entry) {
  size_t at = 0;
  while (length >= 4 && at + 4 <= length) {
    const uint16_t id = Le16(extra + at);
    const size_t size = Le16(extra + at + 2);
    if (at + 4 + size > length) break;
    const unsigned char* data = extra + at + 4;
    size_t left = size;
    if (id == 0x0001) {
      auto take = [&](uint32_t header_value, uint64_t& field) {
        if (header_value != kSizeInZip64 || left < 8) return;
        field = Le64(data);
        data += 8;
        left -= 8;
      };
      take(header_uncompressed, entry.uncompressed_size);
      take(header_compressed, entry.compressed_size);
      take(header_offset, entry.local_header_offset);
    }
    at += 4 + size;
  }
}

// One central-directory header at `p`, with `left` bytes of the directory from there on; the
// header's total length in `used`. False when it does not fit or lacks its signature.
bool ReadCentralHeader(const unsigned char* p, uint64_t left, ZipEntry& entry, uint64_t& used) {
  if (left < kCentralHeaderBytes || Le32(p) != kCentralSignature) return false;
  const size_t name_length = Le16(p + 28);
  const size_t extra_length = Le16(p + 30);
  const size_t comment_length = Le16(p + 32);
  used = kCentralHeaderBytes + name_length + extra_length + comment_length;
  if (used > left) return false;
  entry.method = Le16(p + 10);
  entry.crc = Le32(p + 16);
  entry.compressed_size = Le32(p + 20);
  entry.uncompressed_size = Le32(p + 24);
  entry.external_attributes = Le32(p + 38);
  entry.local_header_offset = Le32(p + 42);
  entry.name.assign(reinterpret_cast<const char*>(p + kCentralHeaderBytes), name_length);
  ReadZip64Extra(p + kCentralHeaderBytes + name_length, extra_length, Le32(p + 24), Le32(p + 20),
                 Le32(p + 42), entry);
  return true;
}

// Where the directory of the open archive `file` of `file_size` bytes lies, from its end
// record (and zip64 end record) alone.
bool FindDirectory(std::FILE* file, uint64_t file_size, DirectoryPlace& place,
                   std::string& error) {
  if (file_size < kEndRecordBytes) {
    error = "not a zip archive";
    return false;
  }
  std::vector<unsigned char> tail(std::min(file_size, kLargestTail));
  if (!ReadAt(file, file_size - tail.size(), tail.data(), tail.size())) {
    error = "cannot read the archive";
    return false;
  }
  const int64_t end = FindEndRecord(tail);
  if (end < 0) {
    error = "not a zip archive (no end record)";
    return false;
  }
  const unsigned char* record = tail.data() + end;
  place = {Le16(record + 10), Le32(record + 12), Le32(record + 16)};
  if (static_cast<uint64_t>(end) >= kLocatorBytes &&
      Le32(record - kLocatorBytes) == kZip64LocatorSignature &&
      !ReadZip64End(file, Le64(record - kLocatorBytes + 8), place)) {
    error = "bad zip64 end record";
    return false;
  }
  // Written so that 64-bit values from the archive cannot wrap around the sum.
  if (place.size > file_size || place.offset > file_size - place.size ||
      place.count > kMostEntries) {
    error = "bad zip directory";
    return false;
  }
  return true;
}

}  // namespace

bool ZipReader::Open(const std::string& path, std::string& error) {
  path_ = path;
  entries_.clear();
  index_.clear();
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  uint64_t file_size = 0;
  DirectoryPlace place;
  if (!FileSize(file.get(), file_size)) {
    error = "not a zip archive";
    return false;
  }
  if (!FindDirectory(file.get(), file_size, place, error)) return false;
  return ReadDirectory(file.get(), place.offset, place.size, place.count, error);
}

bool ZipReader::LocateDirectory(const std::string& path, uint64_t& offset, uint64_t& size,
                                std::string& error) {
  const File file(std::fopen(path.c_str(), "rb"));
  uint64_t file_size = 0;
  if (!file || !FileSize(file.get(), file_size)) {
    error = "cannot open " + path;
    return false;
  }
  DirectoryPlace place;
  if (!FindDirectory(file.get(), file_size, place, error)) return false;
  // The caller fetches the directory next: one larger than its entries could ever fill is a lie
  // it would pay for before finding it out (the count is at most kMostEntries: no wrap).
  if (place.size > place.count * kLargestCentralHeader) {
    error = "bad zip directory (larger than its " + std::to_string(place.count) +
            " entries can fill)";
    return false;
  }
  offset = place.offset;
  size = place.size;
  return true;
}

bool ZipReader::ReadDirectory(std::FILE* file, uint64_t offset, uint64_t size, uint64_t count,
                              std::string& error) {
  std::vector<unsigned char> directory(size);
  if (size > 0 && !ReadAt(file, offset, directory.data(), directory.size())) {
    error = "cannot read the zip directory";
    return false;
  }
  // A count the directory cannot hold must not reserve memory for it.
  entries_.reserve(std::min<uint64_t>(count, size / kCentralHeaderBytes));
  uint64_t at = 0;
  for (uint64_t n = 0; n < count; ++n) {
    ZipEntry entry;
    uint64_t used = 0;
    if (!ReadCentralHeader(directory.data() + at, size - at, entry, used)) {
      entries_.clear();
      index_.clear();
      error = "bad zip directory entry";
      return false;
    }
    at += used;
    index_.emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
  }
  return true;
}

const ZipEntry* ZipReader::Find(const std::string& name) const {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : &entries_[found->second];
}

}  // namespace update
