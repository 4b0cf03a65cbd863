// ASCII helpers for options, keys and values that the launcher compares without regard to case.
// Byte by byte: bytes outside A-Z, UTF-8 included, pass through unchanged.
#pragma once

#include <string>
#include <string_view>

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
