#include "lang/format_specs.h"

#include <algorithm>

namespace Lang {
namespace {

constexpr size_t kNamedPlaceholderReach = 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool OneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Walks to the next conversion at or after `pos`, leaving out "%%". A "%" that opens a named
// placeholder starts no conversion; the walk goes on at the next byte, not after the ")".
// Returns the conversion's text and moves `pos` past it; an empty view at the end of the text.
std::string_view NextConversion(std::string_view text, size_t& pos) {
  while (pos < text.size()) {
    if (text[pos] != '%') {
      ++pos;
      continue;
    }
    if (NamedPlaceholderLength(text, pos) > 0) {
      ++pos;
      continue;
    }
    const size_t length = ConversionLength(text, pos);
    const size_t at = pos;
    pos += length ? length : 1;
    if (length > 0 && text.substr(at, length) != "%%") return text.substr(at, length);
  }
  return {};
}

// "%%" is a literal percent sign, as printf and the pseudo languages read it: in "%%(x)" no
// placeholder begins at the second "%".
std::vector<std::string_view> SortedNamedPlaceholders(std::string_view text) {
  std::vector<std::string_view> names;
  for (size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos)) {
    if (text.substr(pos, 2) == "%%") {
      pos += 2;
      continue;
    }
    const size_t length = NamedPlaceholderLength(text, pos);
    if (length) names.push_back(text.substr(pos, length));
    pos += length ? length : 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

size_t NamedPlaceholderLength(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "%(") return 0;
  const size_t close = text.find(')', at + 2);
  if (close == std::string_view::npos || close - at > kNamedPlaceholderReach) return 0;
  return close - at + 1;
}

size_t ConversionLength(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '%') return 0;
  size_t p = at + 1;
  if (p < text.size() && text[p] == '%') return 2;
  while (p < text.size() && OneOf(text[p], "#+-0")) ++p;
  while (p < text.size() && IsDigit(text[p])) ++p;
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && IsDigit(text[p])) ++p;
  }
  if (text.substr(p, 3) == "I64" || text.substr(p, 3) == "I32") p += 3;
  while (p < text.size() && OneOf(text[p], "hlLqjztI")) ++p;
  if (p < text.size() && OneOf(text[p], "diouxXcsSfFeEgGaApn")) return p + 1 - at;
  return 0;
}

std::vector<std::string> PrintfSpecs(std::string_view text) {
  std::vector<std::string> specs;
  size_t pos = 0;
  for (std::string_view spec = NextConversion(text, pos); !spec.empty();
       spec = NextConversion(text, pos)) {
    specs.emplace_back(spec);
  }
  return specs;
}

bool OnlyKnownPercents(std::string_view text) {
  for (size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos)) {
    size_t length = ConversionLength(text, pos);  // "%%" included
    if (length == 0) length = NamedPlaceholderLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool SameSpecs(std::string_view english, std::string_view translated) {
  size_t a = 0, b = 0;
  for (;;) {
    const std::string_view left = NextConversion(english, a);
    const std::string_view right = NextConversion(translated, b);
    if (left != right) return false;
    if (left.empty()) break;
  }
  if (english.find("%(") == std::string_view::npos &&
      translated.find("%(") == std::string_view::npos) {
    return true;
  }
  return SortedNamedPlaceholders(english) == SortedNamedPlaceholders(translated);
}

}  // namespace Lang
