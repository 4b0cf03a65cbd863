// The printf conversions and named placeholders of a format, so that a translation whose
// conversions differ from the English format is never handed to the formatter (Lang::TFmt), and
// so that pseudo-localisation leaves them alone. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Lang {

// Length of the named placeholder "%(...)" starting at `at`, whose ")" lies at most 40 bytes
// after the "%"; 0 when none starts there.
size_t NamedPlaceholderLength(std::string_view text, size_t at);

// Length of the printf conversion starting at `at` ("%%" included: 2); 0 when none starts there.
// Grammar: "%", flags "#+-0", digits, "." and digits, "I64" or "I32" then any of "hlLqjztI", and
// one of "diouxXcsSfFeEgGaApn". A space flag and a "*" width are not recognised.
size_t ConversionLength(std::string_view text, size_t at);

// The text of each printf conversion in order, "%%" left out ("%lld h %02lld min" -> "%lld",
// "%02lld"). A named placeholder is not a conversion.
std::vector<std::string> PrintfSpecs(std::string_view text);

// True when every "%" of the text begins "%%", a conversion of the grammar above or a named
// placeholder. printf would read any other "%" ("50% off", "% s", "%*s", "%'d", "%2$s") as a
// conversion of its own and take an argument that was never passed, so a translation holding
// one is never used.
bool OnlyKnownPercents(std::string_view text);

// True when both formats have the same conversions in the same order and the same named
// placeholders in any order. Allocates nothing unless a named placeholder is present.
bool SameSpecs(std::string_view english, std::string_view translated);

}  // namespace Lang
