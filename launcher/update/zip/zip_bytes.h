// Little-endian fields and positioned reads shared by the zip reader's source files. Private to
// launcher/update/zip_*.cpp; any thread, on the caller's own stream.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

namespace update::zip_bytes {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const unsigned char* p) {
  return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}
inline uint64_t Le64(const unsigned char* p) {
  return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Offsets come from the archive: one past what the stream can address is a failed seek.
inline bool SeekTo(std::FILE* file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// True only when all `length` bytes were read.
inline bool ReadAt(std::FILE* file, uint64_t offset, void* out, size_t length) {
  return SeekTo(file, offset) && std::fread(out, 1, length, file) == length;
}

}  // namespace update::zip_bytes
