/*
 * Checks the random state text of the sign-in and the base64url encoder. One test calls NewState()
 * on the machine's real entropy; the others pass EntropySources with a fixed primary function and
 * a chosen fallback path, so the result is known in advance. The fallback tests force the primary
 * to fail by returning false.
 */
#include "launcher/signin/state_token.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using loopback::EntropySources;
using testing_support::TempDir;
using testing_support::WriteText;

// Bytes 0, 1, ..., 31 in the URL-safe alphabet.
constexpr const char* kCountingState = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";

bool Failing(unsigned char*, size_t) { return false; }

// The bytes depend on position alone, so a request for 32 bytes gives 0 to 31 and matches
// kCountingState; asking for another length would change the text.
bool Counting(unsigned char* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i);
  return true;
}

TEST(NewState, IsFortyThreeUrlSafeCharactersAndNewEachTime) {
  const std::string first = loopback::NewState();
  const std::string second = loopback::NewState();
  // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, with no "=" padding.
  ASSERT_EQ(first.size(), 43u);
  EXPECT_EQ(first.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos)
      << first;
  EXPECT_NE(first, second);
}

TEST(NewState, EncodesThirtyTwoBytesOfThePrimarySource) {
  EntropySources sources;
  sources.primary = Counting;
  sources.fallback_path = "/nonexistent/urandom";
  EXPECT_EQ(loopback::NewState(sources), kCountingState);
}

TEST(NewState, FallsBackToTheFirstThirtyTwoBytesOfTheFile) {
  TempDir dir;
  std::string bytes;
  // Eight bytes more than needed: encoding the whole file would give a longer text.
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i);
  WriteText(dir / "urandom", bytes);
  EntropySources sources;
  sources.primary = Failing;
  sources.fallback_path = dir / "urandom";
  EXPECT_EQ(loopback::NewState(sources), kCountingState);
}

TEST(NewState, IsEmptyWhenNeitherSourceDeliversThirtyTwoBytes) {
  TempDir dir;
  // One byte short: a partial read must give no state at all, not a shorter one.
  WriteText(dir / "short", std::string(31, 'x'));
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"missing file", dir / "missing"}, {"31-byte file", dir / "short"}};
  for (const auto& c : cases) {
    EntropySources sources;
    sources.primary = Failing;
    sources.fallback_path = c.path;
    EXPECT_EQ(loopback::NewState(sources), "") << c.name;
  }
}

TEST(EncodeBase64Url, MatchesTheStandardVectorsInTheUrlAlphabet) {
  const struct {
    std::string bytes;
    const char* encoded;
  } cases[] = {
      {"", ""},          {"f", "Zg"},         {"fo", "Zm8"},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "-_-_"},  // the two characters that differ from plain base64
  };
  // The last row by hand: FB FF BF splits into the 6-bit values 62, 63, 62, 63, which gives
  // "-_-_".
  for (const auto& c : cases) {
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(loopback::EncodeBase64Url(data, c.bytes.size()), c.encoded) << c.bytes;
  }
}

}  // namespace
