// A small C++ tokenizer for the key collector (key_collector.h): just enough of the language to
// find string literals and the punctuation around them. Comments are skipped, adjacent string
// literals are joined as the compiler joins them, and each literal is decoded into the bytes the
// program will hold, escapes and universal character names included. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lang_check {

struct Token {
  enum class Kind { kString, kIdentifier, kPunctuation, kOther };
  Kind kind = Kind::kOther;
  std::string text;  // kString: the decoded bytes of the joined literals; else the source text
  int line = 0;      // 1-based line where the token (the first of joined literals) starts
};

// The tokens of one source file. Identifiers and numbers are whole; "::" is one punctuation
// token, every other punctuation character is a token of its own. Problems that make a literal
// unreadable (an unterminated literal or raw string) are appended to `errors` as
// "line N: what", and lexing carries on after them.
std::vector<Token> Tokenize(std::string_view source, std::vector<std::string>& errors);

// The bytes of a string literal's body (between the quotes, not raw): \n \t \" \\ and the other
// simple escapes, octal and \x hexadecimal bytes, and \u / \U written as UTF-8.
std::string DecodeEscapes(std::string_view body);

}  // namespace lang_check
