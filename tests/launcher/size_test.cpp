#include "launcher/size.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseSize, AcceptsOnlyTwoNumbersWithinBounds) {
  struct Case {
    const char* text;
    Size expected;
  } cases[] = {
      {"1280x720", {1280, 720}},
      {"320x240", {320, 240}},          // both minimums
      {"16384x16384", {16384, 16384}},  // both maximums
      {" 800x 600", {800, 600}},        // scanf skips white space before a number
      {"1024x768trailing", {1024, 768}},
      {"+800x600", {800, 600}},
      {"319x240", {}},
      {"320x239", {}},
      {"16385x600", {}},
      {"100x100", {}},
      {"1920X1080", {}},  // capital X
      {"1920", {}},
      {"x1080", {}},
      {"", {}},
      {"-800x600", {}},
      {"99999999999x600", {}},  // does not fit an int
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSize(c.text), c.expected) << "input: \"" << c.text << "\"";
  }
}

TEST(SizeText, ValueForFilesAndLabelForPeople) {
  EXPECT_EQ(SizeValue({1920, 1080}), "1920x1080");
  EXPECT_EQ(SizeLabel({1920, 1080}), "1920 \u00d7 1080");
}

}  // namespace
