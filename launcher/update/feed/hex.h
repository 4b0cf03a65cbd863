// Hexadecimal texts of hashes, signatures and keys: conversions and the comparison of digests.
// Pure functions, called from the updater worker.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// Two lower-case digits per byte, high half first.
std::string ToHex(std::span<const uint8_t> bytes);

// Clears `out` and converts pairs of digits (either case) into bytes, after dropping every
// white-space character wherever it stands. False for an odd count or any other character; the
// output then holds the bytes converted so far, which callers discard. "" gives true and nothing.
bool FromHex(std::string_view text, std::vector<uint8_t>& out);

// True when both digests have the same non-zero length and are equal ignoring ASCII case. The
// empty digest that a failed hash gives therefore never matches anything.
bool SameHash(std::string_view a, std::string_view b);

}  // namespace update
