/*
 * Checks raw inflation and CRC-32 against zlib as the reference. Generated bytes are deflated by
 * zlib, fed back through the inflater in pieces of chosen sizes, and compared with the original,
 * once for each inflater built in. Shortened and invalid streams must end in a failure word
 * instead of a result. The inflater choice is shared state, set before an inflater is constructed
 * and set again at the end of the test.
 */
#include "launcher/update/zip/raw_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(UMBRAVEL_WITH_ISAL)
constexpr bool kIsalBuiltIn = true;
#else
constexpr bool kIsalBuiltIn = false;
#endif

// The same seed gives the same bytes on every run, as the standard fixes the output of mt19937.
// Compressible data repeats a 12-byte phrase with the lowest bit flipped in about one byte of
// seven, so matches are plentiful but broken up.
std::vector<unsigned char> Bytes(size_t size, unsigned seed, bool compressible) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = compressible ? static_cast<unsigned char>("ember glass "[i % 12] ^ (random() % 7 == 0))
                            : static_cast<unsigned char>(random());
  }
  return bytes;
}

// zlib's raw deflate of `data` at `level`: the encoder of most zip writers.
std::vector<unsigned char> Deflate(const std::vector<unsigned char>& data, int level) {
  z_stream z{};
  // Negative window bits mean raw deflate with a 32 KiB window and no zlib header or checksum.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Room for the worst case lets a single Z_FINISH call complete the stream.
  std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates `stream` handing it over `in_piece` bytes at a time into `out_room` bytes of room,
// the way the zip reader drives it. "damaged" or "cut" when it cannot finish.
std::string Inflate(const std::vector<unsigned char>& stream, size_t in_piece, size_t out_room) {
  update::RawInflate inflater;
  EXPECT_TRUE(inflater.ready());
  std::string out;
  std::vector<unsigned char> room(out_room);
  size_t given = 0;
  for (;;) {
    // The next piece is handed over only once the last is used up, so no unread input is replaced.
    if (inflater.InputLeft() == 0 && given < stream.size()) {
      const size_t piece = std::min(in_piece, stream.size() - given);
      inflater.SetInput(stream.data() + given, piece);
      given += piece;
    }
    const size_t before = inflater.InputLeft();
    size_t made = 0;
    const auto step = inflater.Inflate(room.data(), room.size(), made);
    // Appended before the step is examined, since the call that ends the stream can also produce
    // bytes.
    out.append(reinterpret_cast<const char*>(room.data()), made);
    if (step == update::RawInflate::Step::kEnd) return out;
    if (step == update::RawInflate::Step::kDamaged) return "damaged";
    // Neither output nor input moved, so another turn would loop forever.
    if (made == 0 && inflater.InputLeft() == before) return "cut";
  }
}

TEST(RawInflate, EveryBuiltInInflaterMakesTheSameBytesAndRefusesBrokenStreams) {
  EXPECT_EQ(update::InflaterBuiltIn(update::Inflater::kIsal), kIsalBuiltIn);
  EXPECT_TRUE(update::InflaterBuiltIn(update::Inflater::kZlib));
  const auto text = Bytes(300000, 1, true), noise = Bytes(200000, 2, false);
  for (const update::Inflater inflater : {update::Inflater::kIsal, update::Inflater::kZlib}) {
    if (!update::InflaterBuiltIn(inflater)) continue;
    update::UseInflaterForTests(inflater);
    SCOPED_TRACE(inflater == update::Inflater::kIsal ? "ISA-L" : "zlib");
    EXPECT_EQ(update::RawInflate().inflater(), inflater);
    const struct {
      const char* name;
      const std::vector<unsigned char>& data;
      int level;
      size_t in_piece, out_room;
    } cases[] = {
        {"text, level 6, large pieces", text, 6, 65536, 65536},
        {"text, level 9, tiny pieces", text, 9, 7, 100},
        {"noise (stored blocks), level 1", noise, 1, 65536, 4096},
        {"noise, fixed pieces of one byte in", noise, 6, 1, 65536},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto stream = Deflate(c.data, c.level);
      EXPECT_EQ(Inflate(stream, c.in_piece, c.out_room),
                std::string(c.data.begin(), c.data.end()));
      const std::vector<unsigned char> cut(stream.begin(), stream.end() - 10);
      const std::string got = Inflate(cut, c.in_piece, c.out_room);  // never "finished"
      EXPECT_TRUE(got == "cut" || got == "damaged") << got.size() << " bytes made";
    }
    // The low three bits of 0xFF mark a final block of type 3, which deflate reserves, so the
    // first byte is already invalid.
    EXPECT_EQ(Inflate(std::vector<unsigned char>(64, 0xFF), 64, 65536), "damaged");
  }
  update::UseInflaterForTests(kIsalBuiltIn ? update::Inflater::kIsal : update::Inflater::kZlib);
}

TEST(Crc32, IsZipsCrcContinuedAcrossPieces) {
  const auto data = Bytes(1 << 20, 3, false);
  const uint32_t whole = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  uint32_t pieces = 0;
  // Pieces of 1, 4, 13, 40 bytes and so on start at 0, 1, 5, 18, giving uneven lengths and
  // alignments; the last is clipped to the data.
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 + 1) {
    const size_t size = std::min(step, data.size() - at);
    pieces = update::Crc32(pieces, data.data() + at, size);
  }
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(update::Crc32(0, data.data(), 0), 0u);
  EXPECT_EQ(update::Crc32(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace
