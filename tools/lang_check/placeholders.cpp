/*
 * Extracts the placeholders of a text as lists that can be compared or printed. BracePlaceholders
 * scans for brace forms itself, while printf conversions and "%(" names are recognised by the Lang
 * functions.
 */
#include "tools/lang_check/placeholders.h"

#include <algorithm>

#include "lang/format_specs.h"

namespace lang_check {
namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Named placeholders, found the way Lang::SameSpecs finds them.
std::vector<std::string> NamedPlaceholders(std::string_view text) {
  std::vector<std::string> names;
  for (size_t pos = text.find("%("); pos != std::string_view::npos; pos = text.find("%(", pos)) {
    const size_t length = Lang::NamedPlaceholderLength(text, pos);
    if (length) names.emplace_back(text.substr(pos, length));
    // A length of 0 means that no placeholder starts here; the step of 1 then moves past this "%",
    // or find would return the same position forever.
    pos += length ? length : 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> BracePlaceholders(std::string_view text) {
  std::vector<std::string> found;
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    size_t end = open + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    // A brace group with any other character in it, such as "{a b}", is ordinary text and is not
    // listed.
    if (end < text.size() && text[end] == '}')
      found.emplace_back(text.substr(open, end - open + 1));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string DescribeList(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
  return out;
}

std::string DescribeSpecs(std::string_view text) {
  std::vector<std::string> all = Lang::PrintfSpecs(text);
  const std::vector<std::string> named = NamedPlaceholders(text);
  all.insert(all.end(), named.begin(), named.end());
  return DescribeList(all);
}

bool HasLonePercent(std::string_view format) { return !Lang::OnlyKnownPercents(format); }

}  // namespace lang_check
