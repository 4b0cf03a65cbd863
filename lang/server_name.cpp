/*
 * Splits a server name at its first " | " and returns the half for the given code.
 */
#include "lang/server_name.h"

namespace Lang {

std::string PickServerPart(const std::string& name, std::string_view code) {
  const size_t separator = name.find(" | ");
  if (separator == std::string::npos) return name;
  if (code != "pt-BR") return name.substr(0, separator);
  std::string portuguese = name.substr(separator + 3);
  // A leading "[tag] " belongs to both forms.
  const size_t tag_end = name.find("] ");
  // A "] " beyond the separator closes no leading tag, so nothing is carried over.
  if (!name.empty() && name[0] == '[' && tag_end != std::string::npos && tag_end < separator) {
    return name.substr(0, tag_end + 2) + portuguese;
  }
  return portuguese;
}

}  // namespace Lang
