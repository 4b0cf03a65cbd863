/*
 * Checks the text helpers of the loopback sign-in: building the login address, reading a port,
 * decoding form-encoded text and comparing two texts. The parsing and decoding tables also look at
 * the output argument after a refusal, since a caller still holds it then.
 */
#include "launcher/signin/url_text.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/signin/constant_time.h"

namespace {

TEST(LoginUrl, DropsTrailingSlashesOfTheBase) {
  const std::string state = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
  EXPECT_EQ(loopback::LoginUrl("https://play.example//", 50000, state),
            "https://play.example/launcher-login?port=50000&state=" + state);
  EXPECT_EQ(loopback::LoginUrl("https://play.example", 1024, "S"),
            "https://play.example/launcher-login?port=1024&state=S");
  // A base made of slashes alone shrinks to nothing and leaves just the path and query.
  EXPECT_EQ(loopback::LoginUrl("///", 65535, "S"), "/launcher-login?port=65535&state=S");
}

TEST(ParsePort, OneToFiveDigitsFrom1024To65535) {
  const struct {
    const char* text;
    bool ok;
    int port;
  } cases[] = {
      {"1024", true, 1024}, {"65535", true, 65535}, {"50000", true, 50000},
      {"01024", true, 1024}, {"1023", false, 0},     {"65536", false, 0},
      {"", false, 0},        {"8080x", false, 0},    {"123456", false, 0},
      {"-2000", false, 0},   {" 2000", false, 0},    {"99999", false, 0},
  };
  for (const auto& c : cases) {
    // Refused texts must leave 0 here. Leading zeros count as digits: "01024" has five and the
    // value 1024, while "99999" has an allowed length but too large a value.
    int port = 0;
    EXPECT_EQ(loopback::ParsePort(c.text, port), c.ok) << "text: \"" << c.text << "\"";
    EXPECT_EQ(port, c.port) << "text: \"" << c.text << "\"";
  }
}

TEST(UrlDecode, DecodesPlusAndPercentEscapes) {
  const struct {
    const char* text;
    bool ok;
    std::string out;
  } cases[] = {
      {"a+b%2Fc", true, "a b/c"},
      {"%2f%2F", true, "//"},
      {"%e2%9C%93", true, "\xE2\x9C\x93"},
      {"", true, ""},
      {"plain_text-1.~", true, "plain_text-1.~"},
      {"%25zz", true, "%zz"},
      {"%zz", false, ""},
      {"%00", false, ""},
      {"abc%0", false, ""},
      {"abc%", false, ""},
      {"%0g", false, ""},
      {"%%41", false, ""},
  };
  for (const auto& c : cases) {
    // The old text must be gone even after a refusal: "abc%0" gives "", not "abc". Decoding is a
    // single pass, so "%25zz" becomes "%zz" and the new percent sign is not read again.
    std::string out = "previous";
    EXPECT_EQ(loopback::UrlDecode(c.text, out), c.ok) << "text: \"" << c.text << "\"";
    EXPECT_EQ(out, c.out) << "text: \"" << c.text << "\"";
  }
}

TEST(ConstantTimeEquals, EqualOnlyForTheSameBytes) {
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "Abc", false},
      {"abc", "ab", false},
      {"", "a", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string(43, 'x'), std::string(43, 'x'), true},
  };
  // The two texts with a zero byte differ only behind it, so a comparison that stopped there would
  // call them equal.
  for (const auto& c : cases) {
    EXPECT_EQ(loopback::ConstantTimeEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

}  // namespace
