/*
 * Turns JSON text into a tree of Json values by recursive descent and looks members up in it.
 * Parse runs one Reader over the text: Value guards the depth and skips space, Dispatch picks the
 * reading method from the first byte, and Array and Object call Value again for their contents.
 * They all share the position at_, which never passes the end of the text, and they hand a failure
 * up as false while its message waits in error_.
 */
#include "launcher/update/feed/json.h"

#include <locale.h>
#include <stdlib.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace update {

Json::Json() = default;
Json::~Json() = default;
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(const Json&) = default;
Json& Json::operator=(Json&&) noexcept = default;

namespace {

constexpr int kMaxDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes that may continue a number; strtod then decides whether the run is one.
bool IsNumberByte(char c) {
  return IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Numbers are read in the "C" locale: under a player's locale with a decimal comma, plain strtod
// would refuse "1.5" and the whole update list with it.
double ReadDecimal(const std::string& run, char** end) {
  // Made once, on the first number read, and kept for later calls; if it cannot be made, plain
  // strtod reads under the current locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t());
  if (c_locale == locale_t()) return strtod(run.c_str(), end);
  return strtod_l(run.c_str(), end, c_locale);
}

// The lead byte tells the length and each later byte carries six bits: for 0xE9, 0xE9 >> 6 = 3
// gives 0xC3 and the low bits 0x29 give 0xA9.
void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Recursive descent over the bytes of one text. The first failure ends the reading, so only one
// message is ever kept.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Value(Json& out);
  bool AtEndAfterSpace() {
    SkipSpace();
    return at_ == text_.size();
  }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* message, size_t position) {
    error_ = std::string(message) + " at byte " + std::to_string(position);
    return false;
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  bool StartsWith(std::string_view word) const { return text_.substr(at_).starts_with(word); }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[at_])) ++at_;
  }

  bool Dispatch(Json& out);
  bool Number(Json& out);
  bool String(std::string& out);
  bool Escape(std::string& out);
  bool UnicodeEscape(std::string& out);
  bool Hex4(uint32_t& code);
  bool Array(Json& out);
  bool Object(Json& out);

  // A view, not a copy: the text must outlive the Reader.
  std::string_view text_;
  size_t at_ = 0;
  std::string error_;
  int depth_ = 0;
};

bool Reader::Value(Json& out) {
  // A scalar counts as a level too: a number inside 64 nested arrays is the 65th value and is
  // refused, while 64 nested arrays with the innermost one empty still pass.
  if (depth_ >= kMaxDepth) return Fail("nested too deep", at_);
  ++depth_;
  SkipSpace();
  if (AtEnd()) return Fail("unexpected end", at_);
  if (!Dispatch(out)) return false;
  // Failing paths leave depth_ raised, which does not matter because the first failure ends the
  // whole reading.
  --depth_;
  return true;
}

bool Reader::Dispatch(Json& out) {
  const char c = text_[at_];
  if (c == '"') {
    out.kind = Json::kString;
    return String(out.string);
  }
  if (c == '[') return Array(out);
  if (c == '{') return Object(out);
  // Only the word's own bytes are compared: what follows "true" is the caller's to judge.
  if (StartsWith("true") || StartsWith("false")) {
    out.kind = Json::kBoolean;
    out.boolean = c == 't';
    at_ += out.boolean ? 4 : 5;
    return true;
  }
  // Nothing is written to `out`: Parse, Array and Object each hand in a default-made value, whose
  // kind is already kNull.
  if (StartsWith("null")) {
    at_ += 4;
    return true;
  }
  if (c == '-' || IsDigit(c)) return Number(out);
  return Fail("unexpected character", at_);
}

bool Reader::Number(Json& out) {
  const size_t start = at_;
  if (text_[at_] == '-') ++at_;
  while (!AtEnd() && IsNumberByte(text_[at_])) ++at_;
  // Copied because strtod needs a terminating zero, which a view does not promise.
  const std::string run(text_.substr(start, at_ - start));
  char* end = nullptr;
  const double value = ReadDecimal(run, &end);
  // strtod must use up the whole run: in "1-2" it stops after the 1, and in a lone "-" it takes
  // nothing, so both are refused.
  if (end != run.c_str() + run.size()) return Fail("bad number", at_);
  out.kind = Json::kNumber;
  out.number = value;
  return true;
}

bool Reader::String(std::string& out) {
  // Dispatch has already seen the quote, but Object calls this directly for its keys, where any
  // byte may stand; the '}' in {"a":1,} is refused here.
  if (AtEnd() || text_[at_] != '"') return Fail("expected a string", at_);
  ++at_;
  for (;;) {
    if (AtEnd()) return Fail("unterminated string", text_.size());
    const char c = text_[at_++];
    if (c == '"') return true;
    if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string", at_);
    if (c != '\\') {
      out.push_back(c);
    } else if (!Escape(out)) {
      return false;
    }
  }
}

bool Reader::Escape(std::string& out) {
  if (AtEnd()) return Fail("unterminated string", text_.size());
  const char letter = text_[at_++];
  switch (letter) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': return UnicodeEscape(out);
    default: return Fail("bad escape", at_);
  }
}

// A high surrogate followed by a low one is one code point; a surrogate without its partner is
// kept as the three-byte form of its own value, and a following escape is then read on its own.
bool Reader::UnicodeEscape(std::string& out) {
  uint32_t code = 0;
  if (!Hex4(code)) return false;
  if (code >= 0xD800 && code <= 0xDBFF && StartsWith("\\u")) {
    const size_t second = at_;
    at_ += 2;
    uint32_t low = 0;
    if (!Hex4(low)) return false;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else {
      at_ = second;
    }
  }
  AppendUtf8(code, out);
  return true;
}

bool Reader::Hex4(uint32_t& code) {
  // The subtraction cannot wrap because at_ never exceeds the size; the check covers all four
  // digits, so the loop needs no end test.
  if (text_.size() - at_ < 4) return Fail("short \\u escape", at_);
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexValue(text_[at_++]);
    if (digit < 0) return Fail("bad \\u escape", at_);
    code = code * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

bool Reader::Array(Json& out) {
  out.kind = Json::kArray;
  ++at_;
  SkipSpace();
  // The empty array has to be caught before the loop, which requires a value on every turn; for
  // the same reason "[1,]" fails at the ']' after the comma.
  if (!AtEnd() && text_[at_] == ']') {
    ++at_;
    return true;
  }
  for (;;) {
    out.items.emplace_back();
    // The reference from back() stays valid during the recursion, which adds only to the new
    // element's own lists and never to this one.
    if (!Value(out.items.back())) return false;
    SkipSpace();
    if (AtEnd() || (text_[at_] != ',' && text_[at_] != ']')) {
      return Fail("expected ',' or ']'", at_);
    }
    if (text_[at_++] == ']') return true;
  }
}

bool Reader::Object(Json& out) {
  out.kind = Json::kObject;
  ++at_;
  SkipSpace();
  if (!AtEnd() && text_[at_] == '}') {
    ++at_;
    return true;
  }
  for (;;) {
    SkipSpace();
    out.members.emplace_back();
    auto& [key, value] = out.members.back();
    if (!String(key)) return false;
    SkipSpace();
    if (AtEnd() || text_[at_] != ':') return Fail("expected ':'", at_);
    ++at_;
    if (!Value(value)) return false;
    SkipSpace();
    if (AtEnd() || (text_[at_] != ',' && text_[at_] != '}')) {
      return Fail("expected ',' or '}'", at_);
    }
    if (text_[at_++] == '}') return true;
  }
}

}  // namespace

bool Json::Parse(std::string_view text, Json& out, std::string& error) {
  out = Json();
  Reader reader(text);
  if (!reader.Value(out)) {
    error = reader.error();
    return false;
  }
  // Value stops right behind the value it read, so "1 2" and "truex" both succeed above and are
  // refused here.
  if (!reader.AtEndAfterSpace()) {
    error = "text after the JSON value";
    return false;
  }
  return true;
}

const Json* Json::Get(std::string_view key) const {
  if (kind != kObject) return nullptr;
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Returns a copy, so the text stays usable after this Json is gone.
std::string Json::Str(std::string_view key, const std::string& fallback) const {
  const Json* value = Get(key);
  return value && value->kind == kString ? value->string : fallback;
}

double Json::Num(std::string_view key, double fallback) const {
  const Json* value = Get(key);
  return value && value->kind == kNumber ? value->number : fallback;
}

}  // namespace update
