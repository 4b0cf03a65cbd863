#include "launcher/update/feed/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

using update::Json;

std::string Nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string ParseError(const std::string& text) {
  Json value;
  std::string error;
  if (Json::Parse(text, value, error)) return "(accepted)";
  return error;
}

Json ParseOk(const std::string& text) {
  Json value;
  std::string error;
  EXPECT_TRUE(Json::Parse(text, value, error)) << "text: " << text << "\nerror: " << error;
  return value;
}

TEST(JsonParse, RefusesWithTheMessageAndBytePosition) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      // Nothing, or only white space, where a value belongs.
      {"", "unexpected end at byte 0"},
      {" \t\r\n", "unexpected end at byte 4"},
      {"[1,", "unexpected end at byte 3"},
      {"{\"a\":", "unexpected end at byte 5"},
      // A byte that begins no value (a word is compared only by its own bytes).
      {"tru", "unexpected character at byte 0"},
      {"[1,]", "unexpected character at byte 3"},
      {"+1", "unexpected character at byte 0"},
      {"'a'", "unexpected character at byte 0"},
      {"NaN", "unexpected character at byte 0"},
      {"[.5]", "unexpected character at byte 1"},
      // Runs of number bytes that strtod does not read in full; the position is past the run.
      {"1.2.3", "bad number at byte 5"},
      {"1e", "bad number at byte 2"},
      {"-", "bad number at byte 1"},
      {"--1", "bad number at byte 3"},
      {"1-2", "bad number at byte 3"},
      {"[-e5]", "bad number at byte 4"},
      // A key that is not a string; at the end of the text the position is the length.
      {"{\"a\":1,}", "expected a string at byte 7"},
      {"{1:2}", "expected a string at byte 1"},
      {"{\"a\":1, ", "expected a string at byte 8"},
      // Strings that stop too early.
      {"\"abc", "unterminated string at byte 4"},
      {"\"abc\\", "unterminated string at byte 5"},
      {"[\"a\\\"]", "unterminated string at byte 6"},
      // Raw control bytes inside a string; the position is past the byte.
      {"\"a\nb\"", "control character in a string at byte 3"},
      {std::string("\"\0\"", 3), "control character in a string at byte 2"},
      // Escapes that do not exist; the position is past the letter.
      {"\"\\x\"", "bad escape at byte 3"},
      {"\"\\U0041\"", "bad escape at byte 3"},
      // \u with fewer than four bytes left, or a byte that is not a hexadecimal digit.
      {"\"\\u12\"", "short \\u escape at byte 3"},
      {"\"\\u12x4\"", "bad \\u escape at byte 6"},
      {"\"\\ud83d\\u12\"", "short \\u escape at byte 9"},
      {"\"\\ud83d\\uzzzz\"", "bad \\u escape at byte 10"},
      // A member without its colon.
      {"{\"a\" 1}", "expected ':' at byte 5"},
      {"{\"a\"", "expected ':' at byte 4"},
      // Missing separators.
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' at byte 7"},
      {"{\"a\":1", "expected ',' or '}' at byte 6"},
      {"[1 2]", "expected ',' or ']' at byte 3"},
      {"[1", "expected ',' or ']' at byte 2"},
      {"[trueish]", "expected ',' or ']' at byte 5"},
      // A complete value with something after it: no position.
      {"[1] x", "text after the JSON value"},
      {"trueish", "text after the JSON value"},
      {"{} {}", "text after the JSON value"},
      {"1 2", "text after the JSON value"},
      // Nesting past 64 levels, at the position where the refused value was to begin.
      {Nested(65, ""), "nested too deep at byte 64"},
      {Nested(64, "1"), "nested too deep at byte 64"},
      {std::string(64, '[') + "{\"k\":[]}", "nested too deep at byte 64"},
      {std::string(63, '[') + "{\"k\": []}", "nested too deep at byte 68"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseError(c.text), c.message) << "text: " << c.text;
  }
}

TEST(JsonParse, AcceptsSixtyFourLevels) {
  const Json value = ParseOk(Nested(64, ""));
  const Json* level = &value;
  int depth = 1;
  while (!level->items.empty()) {
    level = &level->items[0];
    ++depth;
  }
  EXPECT_EQ(depth, 64);
  EXPECT_EQ(level->kind, Json::kArray);
  ParseOk(Nested(63, "1"));
}

TEST(JsonParse, ReadsEveryKind) {
  const Json value = ParseOk("  {\"n\": null, \"t\": true, \"f\": false, \"x\": -12.5e1,"
                             " \"s\": \"hi\", \"a\": [1, [], {}], \"o\": {\"k\": \"v\"}} \r\n");
  ASSERT_EQ(value.kind, Json::kObject);
  ASSERT_EQ(value.members.size(), 7u);
  EXPECT_EQ(value.members[0].first, "n");
  EXPECT_EQ(value.Get("n")->kind, Json::kNull);
  EXPECT_EQ(value.Get("t")->kind, Json::kBoolean);
  EXPECT_TRUE(value.Get("t")->boolean);
  EXPECT_FALSE(value.Get("f")->boolean);
  EXPECT_EQ(value.Num("x", 0), -125);
  EXPECT_EQ(value.Str("s", ""), "hi");
  const Json* array = value.Get("a");
  ASSERT_EQ(array->items.size(), 3u);
  EXPECT_EQ(array->items[1].kind, Json::kArray);
  EXPECT_EQ(array->items[2].kind, Json::kObject);
  EXPECT_EQ(value.Get("o")->Str("k", ""), "v");
  EXPECT_EQ(ParseOk("  {} \r\n").kind, Json::kObject);
  EXPECT_EQ(ParseOk("\"bare\"").string, "bare");
}

TEST(JsonParse, ReadsNumbersAsStrtodDoes) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0},       {"007", 7},       {"-.5", -0.5},   {"1.", 1},
      {"1e3", 1000},  {"1E+2", 100},    {"25e-1", 2.5},  {"-0", 0},
      {"123456789012", 123456789012.0}, {"0.1", 0.1},
  };
  for (const auto& c : cases) {
    const Json value = ParseOk(c.text);
    EXPECT_EQ(value.kind, Json::kNumber) << c.text;
    EXPECT_EQ(value.number, c.value) << c.text;
  }
  // Beyond the range of a double strtod gives infinity; the reader keeps it as a number.
  EXPECT_TRUE(std::isinf(ParseOk("1e999").number));
}

// A player whose locale writes decimals with a comma must still read "1.5" from the list.
TEST(JsonParse, ReadsNumbersTheSameUnderADecimalCommaLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      chosen = name;
      break;
    }
  }
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
  Json value;
  std::string error;
  const bool ok = Json::Parse("[1.5, 2,5]", value, error);
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(ok) << chosen << ": " << error;
  EXPECT_EQ(value.items.size(), 3u) << chosen;  // the comma still separates
  EXPECT_EQ(value.items[0].number, 1.5) << chosen;
}

TEST(JsonParse, DecodesEscapesToUtf8) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\u0000x")", std::string("\0x", 2)},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      // A high surrogate without its low partner stays alone; the next escape is its own.
      {R"("\ud83d\u0041")", "\xED\xA0\xBD"
                            "A"},
      {R"("\ud83dx")", "\xED\xA0\xBDx"},
      {R"("\ude00")", "\xED\xB8\x80"},
      // Bytes of 0x80 and above are copied as they stand, valid UTF-8 or not.
      {"\"caf\xC3\xA9 \xFF\"", "caf\xC3\xA9 \xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseOk(c.text).string, c.bytes) << "text: " << c.text;
  }
}

TEST(JsonLookup, FirstMemberWinsAndOtherKindsGiveTheFallback) {
  const Json value = ParseOk(R"({"a":1,"a":"x","s":"t","n":2})");
  EXPECT_EQ(value.members.size(), 4u);
  EXPECT_EQ(value.Num("a", 5), 1);
  EXPECT_EQ(value.Str("a", "y"), "y");
  EXPECT_EQ(value.Num("s", 5), 5);
  EXPECT_EQ(value.Str("n", "y"), "y");
  EXPECT_EQ(value.Str("missing", "y"), "y");
  EXPECT_EQ(value.Get("A"), nullptr);
  EXPECT_EQ(ParseOk("[1]").Get("a"), nullptr);
  EXPECT_EQ(ParseOk("3").Num("a", 4), 4);
}

TEST(JsonParse, ResetsTheOutputFirst) {
  Json value = ParseOk("[1, 2]");
  std::string error;
  ASSERT_TRUE(Json::Parse("{}", value, error));
  EXPECT_TRUE(value.items.empty());
  EXPECT_EQ(value.kind, Json::kObject);
}

}  // namespace
