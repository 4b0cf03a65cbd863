// The short hash that translation files keep of the English text they translated, so strict mode
// can hide a translation made from an older text. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Lang {

// The SHA-1 digest (FIPS 180-4) of the text's bytes.
std::array<std::uint8_t, 20> Sha1(std::string_view text);

// The first four bytes of the SHA-1 digest as 8 lower-case hexadecimal digits ("abc" -> a9993e36).
std::string Hash8(std::string_view text);

}  // namespace Lang
