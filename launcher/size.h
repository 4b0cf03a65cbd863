// Size: a width and a height in pixels or points. The zero Size means "absent".
// Used by the command line, the choices file and the launch settings; plain value, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Size {
  int32_t width = 0;
  int32_t height = 0;

  bool IsZero() const { return width == 0 && height == 0; }
  friend bool operator==(const Size&, const Size&) = default;
};

// Reads "WxH" (lower-case x) into a Size; anything that is not exactly two numbers with
// 320 <= W <= 16384 and 240 <= H <= 16384 gives the zero Size.
Size ParseSize(std::string_view text);

// "1920x1080": the form written to files and environment variables.
std::string SizeValue(Size size);

// "1920 × 1080": the form shown to people.
std::string SizeLabel(Size size);
