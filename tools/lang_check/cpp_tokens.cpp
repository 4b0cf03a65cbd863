#include "tools/lang_check/cpp_tokens.h"

#include <cstdint>

namespace lang_check {
namespace {

bool IsIdentifierStart(char c) {
  // Bytes of UTF-8 characters may appear in identifiers; they never start a literal.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || IsDigit(c); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

char SimpleEscape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'a': return '\a';
    case 'b': return '\b';
    default: return c;  // \\ \' \" \? and escapes the compiler would warn about
  }
}

// Decodes the escape whose backslash is at body[i]; returns the index after it.
size_t DecodeOneEscape(std::string_view body, size_t i, std::string& out) {
  size_t at = i + 1;
  if (at >= body.size()) return at;
  const char c = body[at];
  if (c >= '0' && c <= '7') {
    int value = 0;
    for (int n = 0; n < 3 && at < body.size() && body[at] >= '0' && body[at] <= '7'; ++n, ++at) {
      value = value * 8 + (body[at] - '0');
    }
    out += static_cast<char>(value & 0xFF);
    return at;
  }
  if (c == 'x' || c == 'u' || c == 'U') {
    const size_t limit = c == 'x' ? body.size() : c == 'u' ? 4 : 8;
    std::uint32_t value = 0;
    size_t n = 0;
    for (++at; at < body.size() && n < limit && HexValue(body[at]) >= 0; ++at, ++n) {
      value = value * 16 + static_cast<std::uint32_t>(HexValue(body[at]));
    }
    if (c == 'x')
      out += static_cast<char>(value & 0xFF);
    else
      AppendUtf8(value, out);
    return at;
  }
  out += SimpleEscape(c);
  return at + 1;
}

class Lexer {
 public:
  Lexer(std::string_view source, std::vector<std::string>& errors)
      : source_(source), errors_(errors) {}

  std::vector<Token> Run() {
    while (pos_ < source_.size()) Step();
    return std::move(tokens_);
  }

 private:
  char At(size_t offset = 0) const {
    return pos_ + offset < source_.size() ? source_[pos_ + offset] : '\0';
  }

  void Error(int line, const std::string& what) {
    errors_.push_back("line " + std::to_string(line) + ": " + what);
  }

  void Step() {
    const char c = At();
    if (c == '\n') ++line_;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++pos_;
    } else if (c == '/' && At(1) == '/') {
      while (pos_ < source_.size() && At() != '\n') ++pos_;
    } else if (c == '/' && At(1) == '*') {
      BlockComment();
    } else if (IsIdentifierStart(c)) {
      IdentifierOrPrefixedLiteral();
    } else if (IsDigit(c) || (c == '.' && IsDigit(At(1)))) {
      Number();
    } else if (c == '"') {
      ++pos_;
      QuotedString();
    } else if (c == '\'') {
      ++pos_;
      CharLiteral();
    } else if (c == ':' && At(1) == ':') {
      Push(Token::Kind::kPunctuation, "::", line_);
      pos_ += 2;
    } else {
      Push(Token::Kind::kPunctuation, std::string(1, c), line_);
      ++pos_;
    }
  }

  void Push(Token::Kind kind, std::string text, int line) {
    tokens_.push_back(Token{kind, std::move(text), line});
  }

  // Adjacent literals are one string to the compiler, so they are one token here.
  void PushString(std::string bytes, int line) {
    if (!tokens_.empty() && tokens_.back().kind == Token::Kind::kString) {
      tokens_.back().text += bytes;
    } else {
      Push(Token::Kind::kString, std::move(bytes), line);
    }
  }

  void BlockComment() {
    const int start = line_;
    const size_t end = source_.find("*/", pos_ + 2);
    const size_t stop = end == std::string_view::npos ? source_.size() : end + 2;
    for (; pos_ < stop; ++pos_) {
      if (source_[pos_] == '\n') ++line_;
    }
    if (end == std::string_view::npos) Error(start, "unterminated comment");
  }

  void IdentifierOrPrefixedLiteral() {
    const size_t start = pos_;
    while (pos_ < source_.size() && IsIdentifierChar(At())) ++pos_;
    const std::string_view word = source_.substr(start, pos_ - start);
    const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
    const bool raw_prefix =
        word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
    if ((prefix || raw_prefix) && At() == '"') {
      ++pos_;
      if (raw_prefix)
        RawString();
      else
        QuotedString();
    } else if (prefix && At() == '\'') {
      ++pos_;
      CharLiteral();
    } else {
      Push(Token::Kind::kIdentifier, std::string(word), line_);
    }
  }

  // A preprocessing number: digits, letters, dots, digit separators and signed exponents.
  void Number() {
    const size_t start = pos_;
    while (pos_ < source_.size()) {
      const char c = At();
      const char prev = pos_ > start ? source_[pos_ - 1] : '\0';
      const bool exponent_sign =
          (c == '+' || c == '-') && (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P');
      if (!IsIdentifierChar(c) && c != '.' && c != '\'' && !exponent_sign) break;
      ++pos_;
    }
    Push(Token::Kind::kOther, std::string(source_.substr(start, pos_ - start)), line_);
  }

  // Called just after the opening quote; stops after the closing one, or at the line's end.
  std::string_view QuotedBody(char quote, int& start_line) {
    start_line = line_;
    const size_t start = pos_;
    while (pos_ < source_.size() && At() != quote && At() != '\n') {
      pos_ += At() == '\\' && pos_ + 1 < source_.size() && At(1) != '\n' ? 2 : 1;
    }
    const std::string_view body = source_.substr(start, pos_ - start);
    if (At() == quote) {
      ++pos_;
    } else {
      Error(start_line,
            quote == '"' ? "unterminated string literal" : "unterminated character literal");
    }
    return body;
  }

  void QuotedString() {
    int line = 0;
    const std::string_view body = QuotedBody('"', line);
    PushString(DecodeEscapes(body), line);
  }

  void CharLiteral() {
    int line = 0;
    QuotedBody('\'', line);
    Push(Token::Kind::kOther, "'", line);
  }

  // Called just after R"; the body is taken as written, line ends included.
  void RawString() {
    const int start_line = line_;
    const size_t open = source_.find('(', pos_);
    if (open == std::string_view::npos || open - pos_ > 16) {
      Error(start_line, "raw string without its opening delimiter");
      return;
    }
    const std::string closing = ")" + std::string(source_.substr(pos_, open - pos_)) + "\"";
    const size_t close = source_.find(closing, open + 1);
    const size_t stop = close == std::string_view::npos ? source_.size() : close + closing.size();
    const std::string_view body = source_.substr(
        open + 1, (close == std::string_view::npos ? source_.size() : close) - open - 1);
    for (; pos_ < stop; ++pos_) {
      if (source_[pos_] == '\n') ++line_;
    }
    if (close == std::string_view::npos) {
      Error(start_line, "unterminated raw string");
      return;
    }
    PushString(std::string(body), start_line);
  }

  std::string_view source_;
  std::vector<std::string>& errors_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::string DecodeEscapes(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '\\') {
      i = DecodeOneEscape(body, i, out);
    } else {
      out += body[i++];
    }
  }
  return out;
}

std::vector<Token> Tokenize(std::string_view source, std::vector<std::string>& errors) {
  return Lexer(source, errors).Run();
}

}  // namespace lang_check
