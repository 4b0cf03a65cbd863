#include "launcher/update/zip/raw_inflate.h"

#include <zlib.h>

#if defined(UMBRAVEL_WITH_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <atomic>

namespace update {
namespace {

constexpr int kRawDeflateWindow = -15;  // no zlib or gzip header, 2^15 window

constexpr Inflater kBuildsChoice =
#if defined(UMBRAVEL_WITH_ISAL)
    Inflater::kIsal;
#else
    Inflater::kZlib;
#endif

std::atomic<Inflater>& Chosen() {
  static std::atomic<Inflater> chosen{kBuildsChoice};
  return chosen;
}

}  // namespace

struct RawInflate::Zlib {
  z_stream stream{};
  bool ready = false;
  Zlib() { ready = inflateInit2(&stream, kRawDeflateWindow) == Z_OK; }
  ~Zlib() {
    if (ready) inflateEnd(&stream);
  }
};

#if defined(UMBRAVEL_WITH_ISAL)
struct RawInflate::Isal {
  // 87 KB, most of it buffers: isal_inflate_init sets what a stream needs, and zeroing the rest
  // for every entry of an archive of small files cost more than inflating them.
  inflate_state state;
  Isal() {
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;  // raw deflate: the zip reader checks the CRC itself
  }
};
#else
struct RawInflate::Isal {};
#endif

RawInflate::RawInflate() : inflater_(Chosen().load()) {
  if (inflater_ == Inflater::kIsal && InflaterBuiltIn(Inflater::kIsal)) {
    isal_ = std::make_unique<Isal>();
  } else {
    inflater_ = Inflater::kZlib;
    zlib_ = std::make_unique<Zlib>();
  }
}

RawInflate::~RawInflate() = default;

bool RawInflate::ready() const { return isal_ || (zlib_ && zlib_->ready); }

void RawInflate::SetInput(const unsigned char* data, size_t size) {
#if defined(UMBRAVEL_WITH_ISAL)
  if (isal_) {
    isal_->state.next_in = const_cast<unsigned char*>(data);  // ISA-L never writes to it
    isal_->state.avail_in = static_cast<uint32_t>(size);
    return;
  }
#endif
  zlib_->stream.next_in = const_cast<unsigned char*>(data);  // nor does zlib
  zlib_->stream.avail_in = static_cast<uInt>(size);
}

size_t RawInflate::InputLeft() const {
#if defined(UMBRAVEL_WITH_ISAL)
  if (isal_) return isal_->state.avail_in;
#endif
  return zlib_->stream.avail_in;
}

RawInflate::Step RawInflate::Inflate(unsigned char* out, size_t room, size_t& made) {
  made = 0;
#if defined(UMBRAVEL_WITH_ISAL)
  if (isal_) {
    inflate_state& s = isal_->state;
    s.next_out = out;
    s.avail_out = static_cast<uint32_t>(room);
    const int result = isal_inflate(&s);
    made = room - s.avail_out;
    if (result < 0 || result == ISAL_NEED_DICT) return Step::kDamaged;
    return s.block_state == ISAL_BLOCK_FINISH ? Step::kEnd : Step::kMore;
  }
#endif
  z_stream& z = zlib_->stream;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(room);
  const int result = inflate(&z, Z_NO_FLUSH);
  made = room - z.avail_out;
  if (result == Z_STREAM_END) return Step::kEnd;
  // Z_BUF_ERROR is no damage by itself: no progress was possible with what was given. The
  // caller decides, knowing whether more input exists.
  if (result == Z_OK || result == Z_BUF_ERROR) return Step::kMore;
  return Step::kDamaged;
}

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) {
#if defined(UMBRAVEL_WITH_ISAL)
  return crc32_gzip_refl(crc, data, size);
#else
  // zlib counts in 32-bit units: large buffers go in slices.
  while (size > 0) {
    const uInt slice = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, data, slice));
    data += slice;
    size -= slice;
  }
  return crc;
#endif
}

bool InflaterBuiltIn(Inflater inflater) {
#if defined(UMBRAVEL_WITH_ISAL)
  (void)inflater;
  return true;
#else
  return inflater == Inflater::kZlib;
#endif
}

void UseInflaterForTests(Inflater inflater) { Chosen() = inflater; }

}  // namespace update
