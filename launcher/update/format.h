// The short progress texts of the update panel and the console run: counts, sizes, rates and
// times left. Pure functions; the updater worker formats them into its published state, and the
// window and the console show them.
#pragma once

#include <cstdint>
#include <string>

namespace update {

// Decimal digits with a comma between groups of three: "1,234,567". The comma is not translated.
std::string FormatCount(uint64_t n);

// "1023 B" (translated), then binary multiples "1.0 KB", "1.0 MB", "1.00 GB".
std::string FormatBytes(uint64_t n);

// FormatBytes of a rate (fractions dropped, negative as 0) followed by "/s".
std::string FormatRate(double bytes_per_second);
// True when a rate is worth showing: at least 1 B/s. A trickle that FormatRate would show as
// "0 B/s" (a transfer that is starting again) is shown as connecting instead.
bool RateWorthShowing(double bytes_per_second);

// The time rounded up to whole seconds: "59 s", "1 min 00 s", "1 h 00 min" (translated). ""
// for a negative, infinite or NaN time, which is how an unknown time left is shown.
std::string FormatSeconds(double seconds);

}  // namespace update
