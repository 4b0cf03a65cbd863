// The SHA-256 compression with the x86 SHA extensions. This file alone is compiled with -msha
// and -msse4.1 (for x86_64 only: feed/sha256.cmake), so nothing here may run before sha256.cpp
// has checked the processor; compiled for another processor it is empty.
#include "launcher/update/feed/sha256_compress.h"

#ifdef UMBRAVEL_SHA256_SHANI

#include <immintrin.h>

namespace update::sha256_internal {
namespace {

// The state lives in two registers in the order the instructions want: ABEF and CDGH, with A
// and C in the highest lane.
inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words_plus_constants) {
  // Each instruction runs two rounds; afterwards the old ABEF has become the new CDGH.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words_plus_constants);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(words_plus_constants, 0x0E));
}

// W[t..t+3] from W[t-16..t-1], given as four groups of four words.
inline __m128i NextWords(__m128i w16, __m128i w12, __m128i w8, __m128i w4) {
  const __m128i partial =
      _mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), _mm_alignr_epi8(w4, w8, 4));
  return _mm_sha256msg2_epu32(partial, w4);
}

}  // namespace

void CompressShaNi(uint32_t state[8], const uint8_t* data, size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  const auto* constants = reinterpret_cast<const __m128i*>(kRoundConstants);
  // Lanes are named from the highest to the lowest.
  const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state)), 0xB1);
  const __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
      w[i] = _mm_shuffle_epi8(raw, byte_swap);
    }
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      __m128i& words = w[group & 3];
      if (group >= 4) {
        words = NextWords(words, w[(group + 1) & 3], w[(group + 2) & 3], w[(group + 3) & 3]);
      }
      FourRounds(abef, cdgh, _mm_add_epi32(words, _mm_load_si128(constants + group)));
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace update::sha256_internal

#endif  // UMBRAVEL_SHA256_SHANI
