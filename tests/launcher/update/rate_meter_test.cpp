#include "launcher/update/rate_meter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using update::RateMeter;

TEST(RateMeter, FirstRateIsTheInstantaneousOne) {
  RateMeter meter;
  EXPECT_EQ(meter.SecondsLeft(100), -1);  // no rate yet
  meter.Sample(0, 10.0);
  meter.Sample(1000000, 10.5);
  EXPECT_TRUE(meter.HasRate());
  EXPECT_DOUBLE_EQ(meter.Rate(), 2000000);
  EXPECT_DOUBLE_EQ(meter.SecondsLeft(4000000), 2);
  EXPECT_EQ(meter.SecondsLeft(0), 0);
}

TEST(RateMeter, IgnoresSamplesCloserThanAFifthOfASecond) {
  RateMeter meter;
  meter.Sample(0, 1.0);
  meter.Sample(500, 1.1);  // ignored: the start stays at (0, 1.0)
  EXPECT_FALSE(meter.HasRate());
  meter.Sample(1000, 2.0);
  EXPECT_DOUBLE_EQ(meter.Rate(), 1000);  // measured from the first sample, not the ignored one
}

TEST(RateMeter, SmoothsLaterRatesOverTime) {
  RateMeter meter;
  meter.Sample(0, 0.0);
  meter.Sample(1000, 1.0);  // 1000 B/s
  meter.Sample(4000, 2.0);  // 3000 B/s over one second, time constant 2.5
  const double expected = 1000 + (1 - std::exp(-1.0 / 2.5)) * (3000 - 1000);
  EXPECT_DOUBLE_EQ(meter.Rate(), expected);

  RateMeter quick(0.5);
  quick.Sample(0, 0.0);
  quick.Sample(1000, 1.0);
  quick.Sample(4000, 2.0);
  EXPECT_DOUBLE_EQ(quick.Rate(), 1000 + (1 - std::exp(-2.0)) * 2000);
}

TEST(RateMeter, ASmallerCountStartsOverButKeepsTheRate) {
  RateMeter meter;
  meter.Sample(0, 0.0);
  meter.Sample(2000, 1.0);
  meter.Sample(100, 1.5);  // a new transfer
  EXPECT_DOUBLE_EQ(meter.Rate(), 2000);
  meter.Sample(1100, 2.5);  // 1000 B/s from the new start
  EXPECT_DOUBLE_EQ(meter.Rate(), 2000 + (1 - std::exp(-1.0 / 2.5)) * (1000 - 2000));
}

TEST(RateMeter, BelowOneBytePerSecondTheTimeLeftIsUnknown) {
  RateMeter meter;
  meter.Sample(0, 0.0);
  meter.Sample(1, 2.0);  // 0.5 B/s
  EXPECT_DOUBLE_EQ(meter.Rate(), 0.5);
  EXPECT_EQ(meter.SecondsLeft(10), -1);
}

TEST(RateMeter, ResetForgetsEverything) {
  RateMeter meter;
  meter.Sample(0, 0.0);
  meter.Sample(1000, 1.0);
  meter.Reset();
  EXPECT_FALSE(meter.HasRate());
  EXPECT_EQ(meter.Rate(), 0);
  meter.Sample(5000, 3.0);  // a first sample again: no rate from it
  EXPECT_FALSE(meter.HasRate());
}

}  // namespace
