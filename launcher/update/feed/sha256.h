// update::Sha256: our own SHA-256 (FIPS 180-4), with which every downloaded archive and, in a
// repair, every installed file is checked. A repair of a large game is bounded by this hash, so
// whole blocks are compressed straight from the input, by the processor's SHA-256 instructions
// when it has them (x86's SHA extensions, ARMv8's SHA-2 instructions; chosen once, at run time)
// and by portable code otherwise. A hasher is used by one thread at a time; Sha256File runs on
// the updater worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace update {

class Sha256 {
 public:
  Sha256();

  // Adds bytes; any number, in any pieces.
  void Update(const void* data, size_t length);

  // Compresses one 64-byte block into the state (the standard's compression function).
  void Block(const uint8_t* block);

  // Pads, and returns the digest as 64 lower-case hexadecimal digits. This finishes the hasher:
  // it must not be given more bytes or asked again.
  std::string HexDigest();

  // "sha-ni", "armv8" or "portable": the compression in use by this process.
  static const char* PathName();
  // True when this build has the accelerated path and the processor can run it.
  static bool AcceleratedAvailable();
  // Lets tests and the benchmark compare both paths: true forces the portable compression,
  // false returns to the processor's choice. Process-wide; call it while nothing is hashing.
  static void ForcePortableForTests(bool portable);

 private:
  uint32_t state_[8];
  uint8_t block_[64];
  uint64_t buffered_ = 0;  // bytes held in block_, 0 to 63 between calls
  uint64_t length_ = 0;    // bytes given so far
};

// The hexadecimal digest of a byte string.
std::string Sha256Hex(std::string_view bytes);

// The hexadecimal digest of a file's bytes, read in 1 MiB chunks, or "" when the file cannot be
// opened or read, or when `progress` (called with the bytes read so far after every chunk)
// returns false. An empty digest never matches (SameHash), so callers see a mismatch.
std::string Sha256File(const std::string& path,
                       const std::function<bool(uint64_t)>& progress = nullptr);

}  // namespace update
