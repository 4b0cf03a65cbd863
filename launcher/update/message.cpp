#include "launcher/update/message.h"

#include "lang/lang.h"

namespace update {
namespace {

// `format` with each "%s" replaced by the next of `values` and "%%" by "%". Lang::TFmt hands out
// only a translation whose conversions are the English format's, and the updater's formats hold
// "%s" alone, so no other conversion reaches here; any other "%" is copied as it is.
std::string Fill(const char* format, const std::vector<Message>& values) {
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      if (next < values.size()) out += values[next].Text();
      ++next;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

Message Message::Verbatim(std::string text) {
  Message message;
  message.verbatim_ = std::move(text);
  return message;
}

Message Message::Get(const char* key, const char* english) {
  Message message;
  message.key_ = key;
  message.english_ = english;
  return message;
}

std::string Message::Text() const {
  if (joined_) {
    std::string text;
    for (const Message& part : values_) text += part.Text();
    return text;
  }
  if (key_ == nullptr) return verbatim_;
  if (!format_) return Lang::Get(key_, english_);
  return Fill(Lang::TFmt(key_, english_), values_);
}

}  // namespace update
