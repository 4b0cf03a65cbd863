#include "launcher/update/feed/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ToHex, WritesTwoLowerCaseDigitsPerByte) {
  const std::vector<uint8_t> bytes = {0x00, 0x0A, 0xFF, 0x7B, 0x80};
  EXPECT_EQ(update::ToHex(bytes), "000aff7b80");
  EXPECT_EQ(update::ToHex({}), "");
}

TEST(FromHex, ConvertsPairsAndDropsWhiteSpace) {
  const struct {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {" 0A ff\n", true, {0x0A, 0xFF}},
      {"0a\tB c\r\n\v\f0D", true, {0x0A, 0xBC, 0x0D}},  // white space even inside a pair
      {"", true, {}},
      {" \n ", true, {}},
      {"abc", false, {}},         // odd count
      {"zz", false, {}},          // not digits
      {"0x0a", false, {}},        // no prefixes
      {"0a-b", false, {0x0A}},    // stops at the bad pair, keeping what came before
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out = {0x55};
    EXPECT_EQ(update::FromHex(c.text, out), c.ok) << "\"" << c.text << "\"";
    EXPECT_EQ(out, c.bytes) << "\"" << c.text << "\"";
  }
}

TEST(SameHash, EqualIgnoringCaseAndNeverEmpty) {
  const std::string digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string upper = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {digest, digest, true},
      {digest, upper, true},
      {"", "", false},                      // a failed hash never matches
      {digest, "", false},
      {digest, digest.substr(1), false},    // different lengths
      {digest, digest.substr(0, 63) + "4", false},
      {"g", "G", true},                     // any ASCII letter folds
      {"\xC3\xA9", "\xC3\x89", false},      // only ASCII folds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::SameHash(c.a, c.b), c.same) << "\"" << c.a << "\" vs \"" << c.b << "\"";
  }
}

}  // namespace
