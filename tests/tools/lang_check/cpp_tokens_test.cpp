/*
 * Feeds small pieces of C++ text to the tokenizer and its escape decoder and compares the tokens,
 * line numbers and errors that come back. The tests pin down what key collection relies on:
 * adjacent literals become one string token, comments give no tokens, and a string's text is the
 * bytes a compiler would store. Broken input is reported through the error list while the tokens
 * after it are still returned.
 */
#include "tools/lang_check/cpp_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lang_check::Token;

// The tokens as one line each: kind letter, line number and text ("S3 Play").
std::string Dump(const std::vector<Token>& tokens) {
  // 'O' stands for any kind beyond the three named ones.
  std::string out;
  for (const Token& t : tokens) {
    const char kind = t.kind == Token::Kind::kString        ? 'S'
                      : t.kind == Token::Kind::kIdentifier  ? 'I'
                      : t.kind == Token::Kind::kPunctuation ? 'P'
                                                            : 'O';
    // to_string is needed for the join: the char plus the bare line number would be integer
    // addition.
    out += kind + std::to_string(t.line) + " " + t.text + "\n";
  }
  return out;
}

// For sources that must read without errors: keeps the text of the string tokens and drops the
// rest.
std::vector<std::string> StringsOf(std::string_view source) {
  std::vector<std::string> errors, strings;
  for (const Token& t : lang_check::Tokenize(source, errors)) {
    if (t.kind == Token::Kind::kString) strings.push_back(t.text);
  }
  // The message part is evaluated just when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  return strings;
}

TEST(DecodeEscapes, GivesTheBytesTheCompilerStores) {
  // The bodies are raw strings, so the backslashes reach the decoder as typed. The expected bytes
  // are ordinary literals, so the compiler itself supplies the right answer. The one with \0
  // inside is given its length, 4, or it would stop at the NUL.
  const struct {
    const char* body;  // as written between the quotes
    std::string bytes;
  } cases[] = {
      {R"(plain)", "plain"},
      {R"(one\ntwo\tthree)", "one\ntwo\tthree"},
      {R"(say \"hi\" \\ it\'s\?)", "say \"hi\" \\ it's?"},
      {R"(\a\b\f\v\r)", "\a\b\f\v\r"},
      {R"(\101\60\0x)", std::string("A0\0x", 4)},             // octal: at most three digits
      {R"(\1012)", "A2"},                                     // the fourth digit is a character
      {R"(\xE2\x80\xA6)", "\xE2\x80\xA6"},                    // UTF-8 written byte by byte
      {R"(\u2026 and \u00d7)", "\xE2\x80\xA6 and \xC3\x97"},  // universal names become UTF-8
      {R"(\U0001F600)", "\xF0\x9F\x98\x80"},
      {R"(\u00d7B)",
       "\xC3\x97"
       "B"},  // \u takes exactly four digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lang_check::DecodeEscapes(c.body), c.bytes) << "body: " << c.body;
  }
}

TEST(Tokenize, JoinsAdjacentLiteralsAndSkipsComments) {
  const char* source = R"(// "not a literal" in a comment
f("one "   /* "nor this" */ "two"
  "\n three");
x = u8"é" L"wide";
)";
  std::vector<std::string> errors;
  EXPECT_EQ(Dump(lang_check::Tokenize(source, errors)),
            "I2 f\nP2 (\nS2 one two\n three\nP3 )\nP3 ;\n"
            "I4 x\nP4 =\nS4 \xC3\xA9wide\nP4 ;\n");
  EXPECT_TRUE(errors.empty());
}

TEST(Tokenize, ReadsRawStringsAndCharacterLiterals) {
  // The sources sit in R"src(...)src" so that a )" inside them does not end the outer literal.
  const struct {
    const char* name;
    const char* source;
    std::vector<std::string> strings;
  } cases[] = {
      {"raw string keeps backslashes and quotes", R"src(R"(a\n"b")")src", {"a\\n\"b\""}},
      {"raw string with a delimiter", R"src(R"xy(a)"b)xy")src", {"a)\"b"}},
      {"raw string over two lines", "R\"(one\ntwo)\"", {"one\ntwo"}},
      {"a quote in a character literal", R"src(c = '"'; s = "x";)src", {"x"}},
      {"an escaped quote in a character literal", R"src(c = '\''; s = "y";)src", {"y"}},
      {"digit separators are no character literals", R"src(n = 1'000'000; s = "z";)src", {"z"}},
      {"a prefix word that is an identifier", R"src(int u8 = 1; f(u8, "w");)src", {"w"}},
      {"division is not a comment", R"src(a = b / c; s = "v";)src", {"v"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringsOf(c.source), c.strings) << c.name;
  }
}

TEST(Tokenize, CountsLinesThroughCommentsAndRawStrings) {
  const char* source = "/* one\ntwo */ R\"(three\nfour)\" \"five\";\nlast";
  std::vector<std::string> errors;
  const std::vector<Token> tokens = lang_check::Tokenize(source, errors);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].line, 2);  // the raw string starts on line 2 and swallows "five"
  EXPECT_EQ(tokens[0].text, "three\nfourfive");
  EXPECT_EQ(tokens[2].line, 4);
}

TEST(Tokenize, ReportsUnterminatedLiteralsAndCarriesOn) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"a = \"open\nb = \"next\";", "line 1: unterminated string literal"},
      {"c = 'x\n", "line 1: unterminated character literal"},
      {"\n/* never closed", "line 2: unterminated comment"},
      {"R\"(no end", "line 1: unterminated raw string"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    lang_check::Tokenize(c.source, errors);
    // Exactly one error is expected, so a single broken piece must not set off a string of others.
    ASSERT_EQ(errors.size(), 1u) << c.source;
    EXPECT_EQ(errors[0], c.error);
  }
  std::vector<std::string> errors;
  const std::vector<Token> tokens = lang_check::Tokenize("a = \"open\nb = \"next\";", errors);
  // Counted from the end, where the last token is the semicolon, so the test does not depend on
  // whether the broken literal gives a token.
  EXPECT_EQ(tokens[tokens.size() - 2].text, "next") << "lexing goes on on the next line";
}

}  // namespace
