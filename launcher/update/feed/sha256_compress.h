// The SHA-256 compression functions behind update::Sha256, one per processor path. Internal to
// launcher/update: sha256.cpp chooses one at run time. Each compresses `blocks` consecutive
// 64-byte blocks of `data` into `state`; callable from any thread on its own state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace update::sha256_internal {

// The standard's 64 round constants, aligned for 16-byte vector loads.
alignas(16) extern const uint32_t kRoundConstants[64];

void CompressPortable(uint32_t state[8], const uint8_t* data, size_t blocks);

// UMBRAVEL_SHA256_SHANI comes from the build, which compiles sha256_shani.cpp with the
// instructions it needs only when it targets x86.
#ifdef UMBRAVEL_SHA256_SHANI
// Needs the SHA, SSSE3 and SSE4.1 instructions; call it only when ShaNiSupported() is true.
void CompressShaNi(uint32_t state[8], const uint8_t* data, size_t blocks);
#endif

}  // namespace update::sha256_internal
