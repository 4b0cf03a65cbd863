#include "launcher/size.h"

#include <cctype>
#include <charconv>

namespace {

// Reads one "%d" the way scanf does (leading white space, an optional sign, digits) and moves
// `at` past it. A number too large for an int is read as failed rather than left undefined.
bool ReadInt(std::string_view text, size_t& at, int& value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  size_t start = at;
  if (at < text.size() && text[at] == '+') start = ++at;
  const char* first = text.data() + start;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc()) return false;
  at = static_cast<size_t>(end - text.data());
  return true;
}

}  // namespace

Size ParseSize(std::string_view text) {
  size_t at = 0;
  int width = 0;
  int height = 0;
  if (!ReadInt(text, at, width)) return {};
  if (at >= text.size() || text[at] != 'x') return {};
  ++at;
  if (!ReadInt(text, at, height)) return {};
  if (width < 320 || width > 16384 || height < 240 || height > 16384) return {};
  return {width, height};
}

std::string SizeValue(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string SizeLabel(Size size) {
  return std::to_string(size.width) + " \u00d7 " + std::to_string(size.height);
}
