#include "launcher/update/feed/version.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareVersions, ComparesDottedNumbers) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"1.10", "1.9", 1},
      {"1.9", "1.10", -1},
      {"V2", "2.0.0", 0},
      {"1.2.0", "1.2", 0},
      {"v1.2", "V1.2", 0},
      {"1.2", "1.2.1", -1},
      {"", "0", 0},
      {"", "0.0.1", -1},
      {"vv1", "0", 0},        // only one "v" is dropped; "v1" reads as 0
      {"1.2beta", "1.2", 0},  // trailing junk in a piece is ignored
      {"1..2", "1.0.2", 0},   // an empty piece is 0
      {" 3", "3", 0},         // atoll skips leading white space
      {"-1", "0", -1},
      {"99999999999999999999", "9223372036854775807", 0},  // read as strtoll does: the largest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(ParseVersionFile, TakesEveryDigitInOrder) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12\n", 12},          {"12\r\n", 12},       {"1.2", 12},
      {"abc", 0},            {"", 0},              {"v 7 x", 7},
      {"1000000000", 1000000000},                  {"1000000001", 0},
      {"99999999999", 0},    {"0007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::ParseVersionFile(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

}  // namespace
