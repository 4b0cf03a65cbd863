// RawDeflate: one file's bytes compressed into a raw deflate stream (a zip entry's data), piece
// by piece. The fast levels (1 to 3) use Intel's ISA-L where the build has it: it compresses
// several times faster than zlib's fastest level, at about zlib's level-2 size. Levels 4 to 9,
// and every level in a build without ISA-L, use zlib. On one machine a stream depends only on
// its bytes, its level and the pieces they come in, so an archive is the same whichever thread
// compressed which entry. (ISA-L chooses its routines for the processor it runs on, so its
// levels may give other bytes on another machine; zlib's give the same wherever zlib is the same.)
// One object per stream and thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace publish {

// The compressors a level may use.
enum class Deflater { kIsal, kZlib };

// The compressor this build uses at `level` (1 to 9).
Deflater DeflaterFor(int level);

class RawDeflate {
 public:
  explicit RawDeflate(int level);
  ~RawDeflate();
  RawDeflate(const RawDeflate&) = delete;
  RawDeflate& operator=(const RawDeflate&) = delete;

  bool ready() const;  // false when the compressor could not start

  // Starts the next stream with the same level and tables (the first needs no call).
  bool Restart();

  // Compresses data[0, size) (size below 4 GiB; `last`: nothing follows it in this stream), calling `out` with
  // each piece of compressed bytes made; false when `out` answers false or the compressor fails.
  // After the last piece, Restart() before the next stream.
  template <typename Out>
  bool Add(const unsigned char* data, size_t size, bool last, Out&& out) {
    SetInput(data, size, last);
    for (;;) {
      size_t made = 0;
      bool done = false;
      if (!Step(made, done)) return false;
      if (made > 0 && !out(buffer_.get(), made)) return false;
      if (done) return true;
    }
  }

 private:
  static constexpr size_t kBufferBytes = 256 * 1024;
  struct Zlib;
  struct Isal;
  void SetInput(const unsigned char* data, size_t size, bool last);
  // Fills the buffer; `done`: all given input is compressed (and, for the last piece, the stream
  // is ended).
  bool Step(size_t& made, bool& done);

  std::unique_ptr<unsigned char[]> buffer_;
  std::unique_ptr<Zlib> zlib_;
  std::unique_ptr<Isal> isal_;
};

}  // namespace publish
