/*
 * Reads version texts leniently: CompareVersions turns each text into a list of numbers and
 * compares them from the left, while ParseVersionFile gathers digits into one number.
 */
#include "launcher/update/feed/version.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace update {
namespace {

constexpr int64_t kLargestVersion = 1000000000;

// strtoll reads like atoll but, unlike it, is defined for pieces too large for 64 bits.
std::vector<long long> Components(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::vector<long long> components;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    // strtoll needs a terminated string, which a view into `text` need not be; the last piece has
    // npos as its length and runs to the end.
    const std::string piece(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    components.push_back(std::strtoll(piece.c_str(), nullptr, 10));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  while (!components.empty() && components.back() == 0) components.pop_back();
  return components;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const std::vector<long long> left = Components(a);
  const std::vector<long long> right = Components(b);
  for (size_t i = 0; i < left.size() || i < right.size(); ++i) {
    const long long x = i < left.size() ? left[i] : 0;
    const long long y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int32_t ParseVersionFile(std::string_view text) {
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the value stays below about ten times the limit and cannot
    // overflow 64 bits.
    if (value > kLargestVersion) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace update
