/*
 * Converts bytes to hexadecimal text and back, and compares digests as text; the helpers judge
 * characters by ASCII ranges alone, so no locale changes the outcome.
 */
#include "launcher/update/feed/hex.h"

namespace update {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ToHex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

bool FromHex(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  std::string digits;
  for (const char c : text) {
    if (!IsWhiteSpace(c)) digits.push_back(c);
  }
  // Checked before any pair is converted, so the loop may read digits[i + 1] and an odd count
  // leaves `out` empty.
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = DigitValue(digits[i]);
    const int low = DigitValue(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    // For "4a", high is 4 and low is 10, giving 64 + 10 = 74; the -1 of a bad digit has to be
    // refused before this point.
    out.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

bool SameHash(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace update
