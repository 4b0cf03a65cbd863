#include "tools/publish/raw_deflate.h"

#include <zlib.h>

#if defined(UMBRAVEL_WITH_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#include <vector>

namespace publish {
namespace {

constexpr int kRawDeflateWindow = -15;  // no zlib or gzip header, 2^15 window
// zlib's largest: fewer, larger blocks (and the bytes libzip's own deflating gives)
constexpr int kZlibMemoryLevel = 9;

#if defined(UMBRAVEL_WITH_ISAL)
constexpr int kMostIsalLevel = ISAL_DEF_MAX_LEVEL;  // 3

uint32_t IsalBufferBytes(int level) {
  switch (level) {
    case 1: return ISAL_DEF_LVL1_DEFAULT;
    case 2: return ISAL_DEF_LVL2_DEFAULT;
    default: return ISAL_DEF_LVL3_DEFAULT;
  }
}
#endif

}  // namespace

Deflater DeflaterFor(int level) {
#if defined(UMBRAVEL_WITH_ISAL)
  if (level >= 1 && level <= kMostIsalLevel) return Deflater::kIsal;
#else
  (void)level;
#endif
  return Deflater::kZlib;
}

struct RawDeflate::Zlib {
  z_stream stream{};
  bool ready = false;
  bool last = false;
  explicit Zlib(int level) {
    ready = deflateInit2(&stream, level, Z_DEFLATED, kRawDeflateWindow, kZlibMemoryLevel,
                         Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Zlib() {
    if (ready) deflateEnd(&stream);
  }
};

#if defined(UMBRAVEL_WITH_ISAL)
struct RawDeflate::Isal {
  isal_zstream stream;
  std::vector<uint8_t> level_buffer;  // the level's hash tables and tokens
  explicit Isal(int level) : level_buffer(IsalBufferBytes(level)) {
    isal_deflate_init(&stream);
    stream.level = static_cast<uint32_t>(level);
    stream.level_buf = level_buffer.data();
    stream.level_buf_size = static_cast<uint32_t>(level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;  // raw: the zip entry carries the CRC-32 and sizes
    stream.flush = NO_FLUSH;
  }
};
#else
struct RawDeflate::Isal {
  explicit Isal(int) {}
};
#endif

RawDeflate::RawDeflate(int level) : buffer_(new unsigned char[kBufferBytes]) {
  if (DeflaterFor(level) == Deflater::kIsal) {
    isal_ = std::make_unique<Isal>(level);
  } else {
    zlib_ = std::make_unique<Zlib>(level);
  }
}

RawDeflate::~RawDeflate() = default;

bool RawDeflate::ready() const { return isal_ || (zlib_ && zlib_->ready); }

bool RawDeflate::Restart() {
#if defined(UMBRAVEL_WITH_ISAL)
  if (isal_) {
    isal_deflate_reset(&isal_->stream);  // keeps the level and its buffer
    return true;
  }
#endif
  return zlib_->ready && deflateReset(&zlib_->stream) == Z_OK;
}

void RawDeflate::SetInput(const unsigned char* data, size_t size, bool last) {
#if defined(UMBRAVEL_WITH_ISAL)
  if (isal_) {
    isal_->stream.next_in = const_cast<unsigned char*>(data);  // ISA-L never writes to it
    isal_->stream.avail_in = static_cast<uint32_t>(size);
    isal_->stream.end_of_stream = last ? 1 : 0;
    return;
  }
#endif
  zlib_->stream.next_in = const_cast<unsigned char*>(data);  // nor does zlib
  zlib_->stream.avail_in = static_cast<uInt>(size);
  zlib_->last = last;
}

// A piece is done when its input is used up and the last call left room in the buffer (so
// nothing made is still waiting inside); a stream is done when the compressor says it ended.
bool RawDeflate::Step(size_t& made, bool& done) {
#if defined(UMBRAVEL_WITH_ISAL)
  if (isal_) {
    isal_zstream& s = isal_->stream;
    s.next_out = buffer_.get();
    s.avail_out = static_cast<uint32_t>(kBufferBytes);
    if (isal_deflate(&s) != COMP_OK) return false;
    made = kBufferBytes - s.avail_out;
    done = s.end_of_stream ? s.internal_state.state == ZSTATE_END
                           : s.avail_in == 0 && s.avail_out > 0;
    return true;
  }
#endif
  z_stream& z = zlib_->stream;
  z.next_out = buffer_.get();
  z.avail_out = static_cast<uInt>(kBufferBytes);
  const int result = deflate(&z, zlib_->last ? Z_FINISH : Z_NO_FLUSH);
  // Z_BUF_ERROR only says no progress was possible, which the rule below settles.
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
  made = kBufferBytes - z.avail_out;
  done = zlib_->last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0;
  return true;
}

}  // namespace publish
