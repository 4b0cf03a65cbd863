// update::Message: a text for the player kept as what it says (a catalogue key with its English,
// and the values of its "%s"), so that it can be said again in whatever language is current when
// it is shown. The updater keeps its failure as a Message in its published State: a window whose
// language changes after a failure shows the failure in the new language. A plain value, copied
// between threads; Text() may be called from any thread (Lang's lookups take no lock).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace update {

class Message {
 public:
  Message() = default;  // says nothing: Text() is ""

  // Words from outside the catalogue (the system's, libcurl's, the engine's English, a path, a
  // number, a text already said): said as they are, in every language.
  static Message Verbatim(std::string text);
  // Lang::Get(key, english) each time it is said. Both are string literals: kept, not copied.
  static Message Get(const char* key, const char* english);
  // Lang::TFmt(key, format) each time it is said, its "%s" filled in order with the values, each
  // said again as well (a std::string is taken verbatim). The key and format are literals.
  template <typename... Values>
  static Message TFmt(const char* key, const char* format, Values&&... values) {
    Message message = Get(key, format);
    message.format_ = true;
    (message.values_.push_back(Value(std::forward<Values>(values))), ...);
    return message;
  }

  // The parts said one after another (a std::string is taken verbatim).
  template <typename... Parts>
  static Message Join(Parts&&... parts) {
    Message message;
    message.joined_ = true;
    (message.values_.push_back(Value(std::forward<Parts>(parts))), ...);
    return message;
  }

  // The text in the current language.
  std::string Text() const;
  bool empty() const { return key_ == nullptr && !joined_ && verbatim_.empty(); }

 private:
  static Message Value(Message message) { return message; }
  static Message Value(std::string text) { return Verbatim(std::move(text)); }
  static Message Value(const char* text) { return Verbatim(text); }

  const char* key_ = nullptr;      // null: verbatim_, or values_ joined
  const char* english_ = nullptr;
  bool format_ = false;            // english_ is a printf format filled with values_
  bool joined_ = false;            // values_ said one after another
  std::string verbatim_;
  std::vector<Message> values_;
};

}  // namespace update
