/*
 * Copies the text in a single pass, inserting values as it goes, so braces inside an inserted
 * value are never filled themselves.
 */
#include "launcher/update/brace_text.h"

namespace update {

std::string FillBraces(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace update
