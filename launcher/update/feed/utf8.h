// Whether a byte string is well-formed UTF-8: names and texts that reach a Mac (file names, the
// notes and labels the window draws) must be; a Mac's disk refuses other file names. Shared by
// the launcher's path check and the publisher. Pure function, any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace update {

inline bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t follow = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) follow = 1, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) follow = 2, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) follow = 3, point = lead & 0x07;
    else return false;
    if (text.size() - i <= follow) return false;
    for (size_t k = 1; k <= follow; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and points past U+10FFFF are not UTF-8.
    if ((follow == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (follow == 3 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace update
