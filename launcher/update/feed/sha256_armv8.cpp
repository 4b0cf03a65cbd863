// The SHA-256 compression with the ARMv8 SHA-2 instructions (Apple Silicon, most ARM servers).
// This file alone is compiled with -march=armv8-a+crypto (for arm64 only: feed/sha256.cmake), so
// nothing here may run before sha256.cpp has asked the platform layer about the processor;
// compiled for another processor it is empty.
#include "launcher/update/feed/sha256_compress.h"

#ifdef UMBRAVEL_SHA256_ARMV8

#include <arm_neon.h>

namespace update::sha256_internal {
namespace {

// Four rounds. SHA256H advances ABCD and SHA256H2 EFGH, each from both halves as they were
// before the rounds, so the first's input is kept for the second.
inline void FourRounds(uint32x4_t& abcd, uint32x4_t& efgh, uint32x4_t words_plus_constants) {
  const uint32x4_t abcd_before = abcd;
  abcd = vsha256hq_u32(abcd, efgh, words_plus_constants);
  efgh = vsha256h2q_u32(efgh, abcd_before, words_plus_constants);
}

// W[t..t+3] from W[t-16..t-1], given as four groups of four words.
inline uint32x4_t NextWords(uint32x4_t w16, uint32x4_t w12, uint32x4_t w8, uint32x4_t w4) {
  return vsha256su1q_u32(vsha256su0q_u32(w16, w12), w8, w4);
}

}  // namespace

void CompressArmv8(uint32_t state[8], const uint8_t* data, size_t blocks) {
  // The instructions keep the state in its own order, A in the lowest lane: no shuffles.
  uint32x4_t abcd = vld1q_u32(state);
  uint32x4_t efgh = vld1q_u32(state + 4);
  for (; blocks > 0; --blocks, data += 64) {
    const uint32x4_t abcd_before = abcd;
    const uint32x4_t efgh_before = efgh;
    uint32x4_t w[4];
    // The message's words are big-endian; the lanes are little-endian.
    for (int i = 0; i < 4; ++i) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      uint32x4_t& words = w[group & 3];
      if (group >= 4) {
        words = NextWords(words, w[(group + 1) & 3], w[(group + 2) & 3], w[(group + 3) & 3]);
      }
      FourRounds(abcd, efgh, vaddq_u32(words, vld1q_u32(kRoundConstants + 4 * group)));
    }
    abcd = vaddq_u32(abcd, abcd_before);
    efgh = vaddq_u32(efgh, efgh_before);
  }
  vst1q_u32(state, abcd);
  vst1q_u32(state + 4, efgh);
}

}  // namespace update::sha256_internal

#endif  // UMBRAVEL_SHA256_ARMV8
