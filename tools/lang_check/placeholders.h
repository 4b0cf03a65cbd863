// What a translation must carry over from its English text besides the words: printf conversions
// and named "%(...)" placeholders (compared by Lang::SameSpecs; described here for messages), and
// brace placeholders, "{}" filled in order and "{name}" filled by name. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lang_check {

// The "{...}" placeholders of a text, sorted: "{" then letters, digits or "_" (possibly none)
// then "}". Sorting keeps the count of "{}" and lets named ones move, as a sentence in another
// language must be free to reorder them.
std::vector<std::string> BracePlaceholders(std::string_view text);

// The printf conversions in order, then the sorted named placeholders, joined by spaces:
// "%s %d %(name)"; "none" when there are none. For messages only.
std::string DescribeSpecs(std::string_view text);

// The list joined by spaces, or "none".
std::string DescribeList(const std::vector<std::string>& items);

// True when a "%" of a printf format starts no conversion, no "%%" and no named placeholder:
// printf would read the bytes after it as a conversion that has no argument.
bool HasLonePercent(std::string_view format);

}  // namespace lang_check
