/*
 * Walks UTF-8 text backwards to find where the characters a reader sees begin, scans forwards for
 * the first one that needs the wide face, and cuts paragraphs into wrap tokens. The backward walk
 * and the forward scan share one decoder, so they judge malformed bytes alike; the token splitter
 * goes by lead bytes and does not validate. Nothing is kept between calls, and positions are byte
 * offsets into the caller's text.
 */
#include "launcher/window/text_units.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point that ends at `end`, returning it and where it starts. A malformed or
// overlong sequence, a surrogate or a value above U+10FFFF is one byte of U+FFFD.
char32_t DecodeBefore(const unsigned char* s, size_t end, size_t& start) {
  // `end` must be at least 1. The walk back covers at most four bytes, the longest valid sequence,
  // however many continuation bytes stand in a row.
  size_t lead = end - 1;
  while (lead > 0 && end - lead < 4 && (s[lead] & 0xC0) == 0x80) --lead;
  start = end - 1;
  const unsigned char b = s[lead];
  const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || lead + len != end) return s[end - 1] < 0x80 ? s[end - 1] : kReplacement;
  // The mask keeps the lead byte's own bits, 0x0F for three bytes: E2 80 A6 gives 0x2, then 0x80,
  // then 0x2026.
  char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
  for (size_t i = lead + 1; i < end; ++i) cp = cp << 6 | (s[i] & 0x3F);
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kReplacement;
  start = lead;
  return cp;
}

// Three-byte characters of the launcher's own texts that every Latin face we use draws.
bool LatinFacesHave(char32_t c) {
  return (c >= 0x2000 && c <= 0x206F) || (c >= 0x2190 && c <= 0x21FF);
}

bool Joins(char32_t c) {
  static constexpr char32_t kRanges[][2] = {
      {0x0300, 0x036F},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x20D0, 0x20FF},
      {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xE0100, 0xE01EF}, {0x1160, 0x11FF},
      {0xD7B0, 0xD7FF},   {0x3099, 0x309A},   {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F},
      {0x200C, 0x200D},
  };
  for (const auto& range : kRanges) {
    if (c >= range[0] && c <= range[1]) return true;
  }
  return false;
}

bool EndsWithJoiner(const unsigned char* s, size_t end) {
  return end >= 3 && s[end - 3] == 0xE2 && s[end - 2] == 0x80 && s[end - 1] == 0x8D;
}

size_t SequenceLength(unsigned char b) {
  return b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
}

char32_t ThreeByteCodePoint(const unsigned char* p) {
  return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
}

bool IsClosingMark(char32_t c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0x300D: case 0xFF01: case 0xFF09:
    case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF1F:
      return true;
    default:
      return false;
  }
}

bool IsIdeograph(char32_t c) { return c >= 0x2E80 && !(c >= 0xAC00 && c <= 0xD7AF); }

}  // namespace

size_t LastClusterStart(const char* bytes, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  size_t end = n;
  while (end > 0) {
    size_t start = 0;
    const char32_t c = DecodeBefore(s, end, start);
    if (Joins(c)) {
      end = start;
      continue;
    }
    // A joiner ties this character to the one before it. With two four-byte emoji around a joiner
    // (11 bytes), start is 7, end becomes 4, and the next pass returns 0.
    if (EndsWithJoiner(s, start)) {
      end = start - 3;
      continue;
    }
    return start;
  }
  return 0;
}

std::vector<size_t> CutPoints(std::string_view text) {
  std::vector<size_t> points;
  // This ends because LastClusterStart returns less than any `end` above 0. An "e" with a two-byte
  // combining accent yields 0 and 3; an empty text yields just 0.
  for (size_t end = text.size(); end > 0; end = LastClusterStart(text.data(), end)) {
    points.push_back(end);
  }
  points.push_back(0);
  std::reverse(points.begin(), points.end());
  return points;
}

bool HasWideCharacters(std::string_view text) {
  return FirstWideCharacter(text) != std::string_view::npos;
}

size_t FirstWideCharacter(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    if (s[i] < 0xE0) {
      ++i;
      continue;
    }
    const size_t len = s[i] < 0xF0 ? 3 : 4;
    if (i + len > text.size()) return i;
    size_t start = 0;
    const char32_t c = DecodeBefore(s, i + len, start);
    // A malformed sequence leaves start at its last byte, not at i, and so counts as wide.
    if (start != i || !LatinFacesHave(c)) return i;
    i += len;
  }
  return std::string_view::npos;
}

std::vector<WrapToken> SplitWrapTokens(std::string_view text) {
  std::vector<WrapToken> tokens;
  bool open = false;   // the last token may still grow
  bool space = false;  // white space since the last token
  auto start_token = [&](std::string_view piece, bool can_grow) {
    tokens.push_back({std::string(piece), space});
    space = false;
    open = can_grow;
  };
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = s[i];
    if (b == ' ' || b == '\t' || b == '\n') {
      open = false;
      space = true;
      ++i;
      continue;
    }
    // Clamped to the text's end, so a cut-off last character is taken as it is and three bytes are
    // read only where three exist.
    const size_t len = std::min(SequenceLength(b), text.size() - i);
    const char32_t cp = len == 3 ? ThreeByteCodePoint(s + i) : 0;
    const std::string_view piece = text.substr(i, len);
    // After white space, or at the very start, a closing mark falls through to the ideograph
    // branch and becomes a token of its own.
    if (len == 3 && IsClosingMark(cp) && !space && !tokens.empty()) {
      tokens.back().text += piece;  // never begins a line
    } else if (len == 3 && IsIdeograph(cp)) {
      start_token(piece, false);  // a line may break before and after it
    } else if (open) {
      tokens.back().text += piece;
    } else {
      start_token(piece, true);
    }
    i += len;
  }
  return tokens;
}
