/*
 * Turns raw numbers into short display strings. Sizes use the largest unit the value reaches, and
 * rates take the same path once cut to whole bytes. Times are rounded up first, then split into at
 * most two units.
 */
#include "launcher/update/format.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "lang/lang.h"

namespace update {
namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr uint64_t kGiB = 1024 * kMiB;
constexpr size_t kTextBytes = 96;  // every text fits in 95 characters

// A double made whole for a printf conversion. Values beyond the target type (a rate or a time
// left computed from absurd figures) take its largest value instead of an undefined cast.
template <typename T>
T WholeOrLargest(double x) {
  constexpr T kLargest = std::numeric_limits<T>::max();
  // The largest 64-bit values round up to a power of two as doubles, so ">=" catches the first
  // value that would not fit.
  return x >= static_cast<double>(kLargest) ? kLargest : static_cast<T>(x);
}

}  // namespace

std::string FormatCount(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: "1234567" gets commas at i = 1 and i = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string FormatBytes(uint64_t n) {
  char text[kTextBytes];
  if (n < kKiB) {
    // A translation must keep the one %llu, since the argument is passed as unsigned long long.
    std::snprintf(text, sizeof text, Lang::TFmt("launcher.UpdateCore.llu_b", "%llu B"),
                  static_cast<unsigned long long>(n));
  } else if (n < kMiB) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(n) / kKiB);
  } else if (n < kGiB) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / kMiB);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(n) / kGiB);
  }
  return text;
}

std::string FormatRate(double bytes_per_second) {
  // "!(x > 0)" also sends NaN to 0.
  const uint64_t whole = !(bytes_per_second > 0) ? 0 : WholeOrLargest<uint64_t>(bytes_per_second);
  return FormatBytes(whole) + "/s";
}

// NaN compares false, so it is not shown.
bool RateWorthShowing(double bytes_per_second) { return bytes_per_second >= 1; }

std::string FormatSeconds(double seconds) {
  // Tested before rounding, as ceil would turn -0.5 into zero.
  if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0) return "";
  // Rounding before the unit is chosen makes 59.2 read "1 min 00 s", not "60 s".
  const long long s = WholeOrLargest<long long>(std::ceil(seconds));
  char text[kTextBytes];
  if (s < 60) {
    std::snprintf(text, sizeof text, Lang::TFmt("launcher.UpdateCore.lld_s", "%lld s"), s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text,
                  Lang::TFmt("launcher.UpdateCore.lld_min_lld_s", "%lld min %02lld s"), s / 60,
                  s % 60);
  } else {
    // Leftover seconds are dropped: 3725 gives "1 h 02 min".
    std::snprintf(text, sizeof text,
                  Lang::TFmt("launcher.UpdateCore.lld_h_lld_min", "%lld h %02lld min"), s / 3600,
                  (s % 3600) / 60);
  }
  return text;
}

}  // namespace update
