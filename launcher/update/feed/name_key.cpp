#include "launcher/update/feed/name_key.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace update {
namespace {

// One code point and what it becomes: up to four code points, the rest 0.
struct PointMapping {
  char32_t from;
  char32_t to[4];
};
struct ClassRange {
  char32_t first, last;
  uint8_t ccc;
};

#include "launcher/update/feed/name_key_tables.inc"

// A byte that is not part of well-formed UTF-8 travels through as kRawByte + its value: no
// table maps it and it has combining class 0, so it stays where it was.
constexpr char32_t kRawByte = 0x110000;

// Hangul syllables decompose by arithmetic (The Unicode Standard, 3.12).
constexpr char32_t kSyllableFirst = 0xAC00, kLeadFirst = 0x1100, kVowelFirst = 0x1161,
                   kTrailFirst = 0x11A7;
constexpr char32_t kVowels = 21, kTrails = 28, kSyllables = 19 * kVowels * kTrails;

size_t Follow(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// The code point starting at text[i] and its length in bytes; a byte that begins no well-formed
// sequence is one raw byte.
char32_t DecodeAt(std::string_view text, size_t i, size_t& length) {
  const auto lead = static_cast<uint8_t>(text[i]);
  length = 1;
  if (lead < 0x80) return lead;
  const size_t follow = Follow(lead);
  if (follow == 0 || text.size() - i <= follow) return kRawByte + lead;
  char32_t point = lead & (0x3F >> follow);
  for (size_t k = 1; k <= follow; ++k) {
    const auto next = static_cast<uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return kRawByte + lead;
    point = (point << 6) | (next & 0x3F);
  }
  const bool overlong = (follow == 2 && point < 0x800) || (follow == 3 && point < 0x10000);
  if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
    return kRawByte + lead;
  }
  length = follow + 1;
  return point;
}

void Encode(char32_t point, std::string& out) {
  if (point >= kRawByte) {
    out += static_cast<char>(point - kRawByte);
  } else if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

template <size_t N>
const PointMapping* Find(const PointMapping (&table)[N], char32_t point) {
  const PointMapping* at =
      std::lower_bound(std::begin(table), std::end(table), point,
                       [](const PointMapping& m, char32_t p) { return m.from < p; });
  return at != std::end(table) && at->from == point ? at : nullptr;
}

uint8_t CombiningClass(char32_t point) {
  const ClassRange* at =
      std::upper_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), point,
                       [](char32_t p, const ClassRange& r) { return p < r.first; });
  if (at == std::begin(kCombiningClasses)) return 0;
  --at;
  return point <= at->last ? at->ccc : 0;
}

template <size_t N>
std::vector<char32_t> Map(const std::vector<char32_t>& points, const PointMapping (&table)[N]) {
  std::vector<char32_t> out;
  out.reserve(points.size());
  for (const char32_t point : points) {
    if (const PointMapping* mapping = Find(table, point)) {
      for (const char32_t to : mapping->to) {
        if (to != 0) out.push_back(to);
      }
    } else {
      out.push_back(point);
    }
  }
  return out;
}

// Canonical decomposition: each code point decomposed, Hangul syllables by arithmetic, then
// every run of marks (combining class above 0) put in the order of their classes, a stable
// sort, as equal classes keep their order.
std::vector<char32_t> Decompose(const std::vector<char32_t>& points) {
  std::vector<char32_t> out;
  for (const char32_t point : Map(points, kDecompositions)) {
    if (point < kSyllableFirst || point >= kSyllableFirst + kSyllables) {
      out.push_back(point);
      continue;
    }
    const char32_t index = point - kSyllableFirst;
    out.push_back(kLeadFirst + index / (kVowels * kTrails));
    out.push_back(kVowelFirst + index % (kVowels * kTrails) / kTrails);
    if (index % kTrails != 0) out.push_back(kTrailFirst + index % kTrails);
  }
  for (auto run = out.begin(); run != out.end();) {
    if (CombiningClass(*run) == 0) {
      ++run;
      continue;
    }
    const auto end = std::find_if(run, out.end(), [](char32_t p) { return CombiningClass(p) == 0; });
    std::stable_sort(run, end, [](char32_t a, char32_t b) {
      return CombiningClass(a) < CombiningClass(b);
    });
    run = end;
  }
  return out;
}

}  // namespace

std::string NameKey(std::string_view path) {
  // Most names are ASCII, whose key is its lower case.
  if (std::all_of(path.begin(), path.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string key(path);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }
  std::vector<char32_t> points;
  for (size_t i = 0, length = 0; i < path.size(); i += length) {
    points.push_back(DecodeAt(path, i, length));
  }
  points = Decompose(Map(Decompose(points), kFoldings));
  std::string key;
  for (const char32_t point : points) Encode(point, key);
  return key;
}

}  // namespace update
