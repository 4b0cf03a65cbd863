/*
 * Checks the exact English texts for counts, byte sizes, transfer rates and durations. Tables pair
 * inputs with expected strings, mostly at unit boundaries and for values such as NaN, infinity and
 * the largest uint64_t.
 */
#include "launcher/update/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lang/lang.h"

namespace {

class FormatTest : public ::testing::Test {
 protected:
  // The expected strings are English, so the language is fixed before each test.
  void SetUp() override { Lang::SetCurrent("en"); }
};

TEST_F(FormatTest, CountsGetACommaEveryThreeDigits) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},           {999, "999"},           {1000, "1,000"},
      {123456, "123,456"}, {1234567, "1,234,567"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::FormatCount(c.n), c.text) << c.n;
}

// The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in KB
// and prints as 1024.0.
TEST_F(FormatTest, BytesInBinaryMultiples) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {21474836480ull, "20.00 GB"},
      {18446744073709551615ull, "17179869184.00 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::FormatBytes(c.n), c.text) << c.n;
}

// Fractions are cut, not rounded, so 1023.99 gives 1023. Infinity reads like the largest uint64_t
// in the table above.
TEST_F(FormatTest, RatesDropFractionsAndNegatives) {
  const struct {
    double rate;
    const char* text;
  } cases[] = {
      {-5, "0 B/s"},
      {0.9, "0 B/s"},
      {1023.99, "1023 B/s"},
      {2097152, "2.0 MB/s"},
      {std::nan(""), "0 B/s"},
      {std::numeric_limits<double>::infinity(), "17179869184.00 GB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::FormatRate(c.rate), c.text) << c.rate;
}

// Rounding up comes before the split into units: 3599.5 becomes 3600 and so 1 h 00 min. From an
// hour on, seconds are dropped, as 3661 shows.
TEST_F(FormatTest, SecondsRoundUpAndUnknownTimesAreBlank) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0 s"},
      {-0.0, "0 s"},
      {0.1, "1 s"},
      {59, "59 s"},
      {59.2, "1 min 00 s"},
      {61, "1 min 01 s"},
      {3599, "59 min 59 s"},
      {3599.5, "1 h 00 min"},
      {3661, "1 h 01 min"},
      {360000, "100 h 00 min"},
      {-1, ""},
      {std::nan(""), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {-std::numeric_limits<double>::infinity(), ""},
      {1e300, "2562047788015215 h 30 min"},  // stops at the largest count of seconds
  };
  for (const auto& c : cases) EXPECT_EQ(update::FormatSeconds(c.seconds), c.text) << c.seconds;
}

}  // namespace
