// printf-style filling of translated formats with string arguments. The formats come from
// Lang::TFmt, which only hands out a translation whose conversions match the English format,
// so every conversion here is a %s that receives one of the strings.
#pragma once

#include <cstdio>
#include <string>

template <typename... Args>
std::string FormatText(const char* format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return format;
  } else {
    const int n = std::snprintf(nullptr, 0, format, std::string(args).c_str()...);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, std::string(args).c_str()...);
    out.resize(static_cast<size_t>(n));
    return out;
  }
}
