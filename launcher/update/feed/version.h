// Version texts: dotted version comparison and the installed VERSION file's number. Pure
// functions, called from the updater worker and the application-bundle hand-over.
#pragma once

#include <cstdint>
#include <string_view>

namespace update {

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`. One leading "v" or "V" is
// dropped, pieces between dots are read like atoll (junk is 0), and trailing zero pieces do not
// count: "1.2.0", "1.2" and "V1.2" are equal.
int CompareVersions(std::string_view a, std::string_view b);

// The number formed by every decimal digit of the text in order ("1.2" is 12); 0 when there are
// no digits or the number passes 1,000,000,000.
int32_t ParseVersionFile(std::string_view text);

}  // namespace update
