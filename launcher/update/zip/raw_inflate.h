// RawInflate: one raw deflate stream (a zip entry's data) decompressed piece by piece, and the
// CRC-32 that checks what it makes. Intel's ISA-L does the work where the build has it (it
// inflates large entries about twice as fast as zlib); zlib does it otherwise, chosen when the
// program is built. Both are held to the same rules by the zip reader around them: every size
// and CRC-32 is checked whichever inflater ran. One object per stream and thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace update {

// The inflaters a build may hold.
enum class Inflater { kIsal, kZlib };

class RawInflate {
 public:
  enum class Step {
    kMore,     // made what it could: give more input, or more room, and call again
    kEnd,      // the stream's last block is done and all of it was given out
    kDamaged,  // the stream is not valid deflate
  };

  RawInflate();  // with the build's preferred inflater, or the one a test chose
  ~RawInflate();
  RawInflate(const RawInflate&) = delete;
  RawInflate& operator=(const RawInflate&) = delete;

  bool ready() const;  // false when the inflater could not start
  Inflater inflater() const { return inflater_; }

  // The next compressed bytes; they must stay valid until they are used up (InputLeft() == 0).
  void SetInput(const unsigned char* data, size_t size);
  size_t InputLeft() const;
  // Decompresses into out[0, room) (room at most 4 GiB - 1); `made` receives how many bytes.
  Step Inflate(unsigned char* out, size_t room, size_t& made);

 private:
  struct Zlib;
  struct Isal;
  Inflater inflater_;
  std::unique_ptr<Zlib> zlib_;
  std::unique_ptr<Isal> isal_;
};

// The CRC-32 of zip and gzip, continued from `crc` (0 to start): ISA-L's folding routine where
// the build has it, zlib's otherwise. The same value either way.
uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size);

// True when this build holds `inflater`.
bool InflaterBuiltIn(Inflater inflater);

// Tests only, before any stream starts: makes new RawInflate objects use `inflater` (which must
// be built in), so one process can hold both to the same archives.
void UseInflaterForTests(Inflater inflater);

}  // namespace update
