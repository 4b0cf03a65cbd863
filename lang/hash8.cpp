/*
 * Computes a SHA-1 digest and shortens it to a hexadecimal prefix. Sha1 feeds the whole 64-byte
 * blocks to Sha1State::Block straight from the input, then pads what is left in a local buffer and
 * feeds that through the same state; Hash8 prints the first bytes of the result. Calls share no
 * mutable state.
 */
#include "lang/hash8.h"

#include <cstring>

namespace Lang {
namespace {

// `n` must stay within 1 to 31: with 0 the right shift would be by 32, which is undefined.
std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

struct Sha1State {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

  void Block(const unsigned char* p) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
      // Built byte by byte as big-endian, so the digest does not depend on the host's byte order.
      w[t] = std::uint32_t{p[4 * t]} << 24 | std::uint32_t{p[4 * t + 1]} << 16 |
             std::uint32_t{p[4 * t + 2]} << 8 | std::uint32_t{p[4 * t + 3]};
    }
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f, k;
      if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
      else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
      else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
      else f = b ^ c ^ d, k = 0xCA62C1D6u;
      const std::uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
      e = d, d = c, c = Rotl(b, 30), b = a, a = temp;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
};

}  // namespace

std::array<std::uint8_t, 20> Sha1(std::string_view text) {
  Sha1State state;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t whole = text.size() / 64 * 64;
  for (size_t i = 0; i < whole; i += 64) state.Block(bytes + i);

  // The tail, the 0x80 marker and the big-endian bit length fill one or two final blocks.
  unsigned char tail[128] = {};
  const size_t rest = text.size() - whole;
  if (rest) std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  // Marker and length take 9 bytes: a rest of 55 fills one block exactly (55 + 1 + 8), 56 needs a
  // second.
  const size_t tail_size = rest < 56 ? 64 : 128;
  const std::uint64_t bits = std::uint64_t{text.size()} * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  for (size_t i = 0; i < tail_size; i += 64) state.Block(tail + i);

  std::array<std::uint8_t, 20> digest{};
  // High byte of each word first: i = 5 takes h[1] >> 16.
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(state.h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string Hash8(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  const std::array<std::uint8_t, 20> digest = Sha1(text);
  std::string hex(8, '0');
  for (int i = 0; i < 4; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace Lang
