#include "launcher/update/feed/gunzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "tests/launcher/update/feed/deflate_support.h"

namespace {

using testing_support::Deflate;

// Long enough to need several 64 KiB output pieces, and not too regular.
std::string Sample() {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
  return text;
}

TEST(Gunzip, UnpacksGzipAndZlibStreams) {
  const std::string text = Sample();
  std::string out;
  EXPECT_TRUE(update::Gunzip(Deflate(text, 31), out));
  EXPECT_EQ(out, text);
  EXPECT_TRUE(update::Gunzip(Deflate(text, 15), out));
  EXPECT_EQ(out, text);
  EXPECT_TRUE(update::Gunzip(Deflate("", 31), out));
  EXPECT_TRUE(out.empty());
}

TEST(Gunzip, IgnoresWhatFollowsTheStream) {
  const std::string first = Deflate("first", 31);
  std::string out;
  EXPECT_TRUE(update::Gunzip(first + Deflate("second", 31), out));
  EXPECT_EQ(out, "first");
  EXPECT_TRUE(update::Gunzip(first + "trailing junk", out));
  EXPECT_EQ(out, "first");
}

TEST(Gunzip, FailsOnDamagedOrShortInput) {
  const std::string text = Sample();
  const std::string gzip = Deflate(text, 31);
  std::string out = "stale";
  // Cut before its end: what was made is kept, but the result is false.
  EXPECT_FALSE(update::Gunzip(gzip.substr(0, gzip.size() / 2), out));
  EXPECT_FALSE(out.empty());
  EXPECT_LT(out.size(), text.size());
  // The 8-byte trailer (CRC and length) missing.
  EXPECT_FALSE(update::Gunzip(gzip.substr(0, gzip.size() - 8), out));
  // A damaged CRC in the trailer.
  std::string bad_crc = gzip;
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  EXPECT_FALSE(update::Gunzip(bad_crc, out));
  // Neither header.
  EXPECT_FALSE(update::Gunzip("plain text, not compressed", out));
  EXPECT_FALSE(update::Gunzip("", out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
