// The SHA-256 compression functions behind update::Sha256, one per processor path. Internal to
// launcher/update: sha256.cpp chooses one at run time. Each compresses `blocks` consecutive
// 64-byte blocks of `data` into `state`; callable from any thread on its own state.
#pragma once

#include <cstddef>
#include <cstdint>

// Which accelerated compression this compilation has is decided by the processor the compiler
// targets, not by the build's settings: one configure may compile every file for x86_64 and
// arm64 at once (a Mac's universal binary), and each half gets the path of its own processor.
// The build gives sha256_shani.cpp and sha256_armv8.cpp their instructions only for their own
// processor (feed/sha256.cmake); for any other each compiles to nothing.
#if defined(__x86_64__)
#define UMBRAVEL_SHA256_SHANI 1
#elif defined(__aarch64__) && defined(__AARCH64EL__)
#define UMBRAVEL_SHA256_ARMV8 1
#endif

namespace update::sha256_internal {

// The standard's 64 round constants, aligned for 16-byte vector loads.
alignas(16) extern const uint32_t kRoundConstants[64];

void CompressPortable(uint32_t state[8], const uint8_t* data, size_t blocks);

#ifdef UMBRAVEL_SHA256_SHANI
// Needs the SHA, SSSE3 and SSE4.1 instructions; call it only when the processor has them.
void CompressShaNi(uint32_t state[8], const uint8_t* data, size_t blocks);
#endif
#ifdef UMBRAVEL_SHA256_ARMV8
// Needs the ARMv8 SHA-2 instructions; call it only when platform::ProcessorHasArmSha2().
void CompressArmv8(uint32_t state[8], const uint8_t* data, size_t blocks);
#endif

}  // namespace update::sha256_internal
