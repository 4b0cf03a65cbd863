/*
 * Checks the rules that decide whether a sign-in request may be used: the form of the key, the
 * form of the account name and the age of the key, and also that a request can be emptied.
 * IsUsable joins the two form checks and leaves out the age, so a caller that cares about age has
 * to ask IsFresh as well.
 */
#include "launcher/signin/web_login.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using WebLogin::Request;

// The rows with a dot, a space and a high byte are all 20 characters long, so only the character
// itself can be the reason for refusing them.
TEST(IsWellFormedKey, TwentyLettersDigitsUnderscoresAndHyphensOnly) {
  const struct {
    const char* key;
    bool expected;
  } cases[] = {
      {"abcdEFGH0123456789_-", true},
      {"AAAAAAAAAAAAAAAAAAAA", true},
      {"abcdEFGH0123456789_", false},     // 19 characters
      {"abcdEFGH0123456789_-x", false},   // 21 characters
      {"abcdEFGH012345678.-_", false},    // a dot
      {"abcdEFGH01234567 9_-", false},    // a space
      {"abcdEFGH0123456789_\xC3", false}, // a byte above 0x7F
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebLogin::IsWellFormedKey(c.key), c.expected) << "key: \"" << c.key << "\"";
  }
}

// The limit counts bytes, not letters: the wolf sign uses up four of the thirty. C2 9B is valid
// UTF-8 and is refused as a control character, while C2 A0, just past that range, is allowed.
TEST(IsWellFormedAccount, OneToThirtyBytesOfUtf8WithoutBlanksControlsQuotesOrBackslash) {
  const struct {
    std::string account;
    bool expected;
  } cases[] = {
      {"a", true},
      {std::string(30, 'x'), true},
      {std::string(31, 'x'), false},
      {"", false},
      {"Ærin.Wolf_2", true},  // UTF-8 letters are allowed
      {"\xF0\x9F\x90\xBA", true},     // U+1F43A, four bytes
      {"\xC3", false},                  // a lead byte without its follower
      {"w\x86rin", false},              // a follower without its lead
      {"\xC0\xAF", false},              // "/" in an overlong form
      {"\xED\xA0\x80", false},          // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xFF", false},
      {"esc\xC2\x9B[2J", false},        // U+009B, a C1 control (CSI)
      {"\xC2\xA0nbsp", true},           // U+00A0 is no control
      {"two words", false},
      {"tab\there", false},
      {"o'neil", false},
      {"say\"hi\"", false},
      {"back\\slash", false},
      {"del\x7F", false},
      {std::string("nul\0x", 5), false},
      {"line\n", false},
      {"!#$%&()*+,-./:;<=>?@[]^`{|}~", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebLogin::IsWellFormedAccount(c.account), c.expected)
        << "account: \"" << c.account << "\"";
  }
}

TEST(IsUsable, NeedsBothAccountAndKeyWellFormedAndIgnoresTheKeyTime) {
  Request request;
  request.account = "wolf";
  request.key = "abcdEFGH0123456789_-";
  // A negative key time counts as unknown for IsFresh; here it must make no difference.
  request.key_time = -5;
  EXPECT_TRUE(WebLogin::IsUsable(request));
  request.key = "abcdEFGH0123456789_-x";
  EXPECT_FALSE(WebLogin::IsUsable(request));
  // The good key is put back first, so that the account alone decides the next result.
  request.key = "abcdEFGH0123456789_-";
  request.account = "o'neil";
  EXPECT_FALSE(WebLogin::IsUsable(request));
  EXPECT_FALSE(WebLogin::IsUsable(Request()));
}

// Times are in seconds. A key from 1000 is fresh from 940, 60 seconds ahead of the clock, up to
// 1300, 300 seconds old. Zero and negative key times mean unknown and pass at any clock value.
// With kMax and kMin a plain now - key_time would overflow, which is undefined for signed
// integers.
TEST(IsFresh, AtMostFiveMinutesOldAndOneMinuteAheadUnlessUnknown) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const struct {
    int64_t key_time;
    int64_t now;
    bool expected;
  } cases[] = {
      {1000, 1300, true},  {1000, 1301, false}, {1000, 939, false}, {1000, 940, true},
      {1000, 1000, true},  {0, 1, true},        {0, kMax, true},    {-7, 5000, true},
      {kMin, 0, true},     // negative: unknown
      // Clock values at the ends of the range must not overflow.
      {kMax, kMax, true},  {kMax, kMin, false}, {1, kMax, false},   {kMax - 60, kMin, false},
      {1, kMin, false},    {kMax, kMax - 61, false}, {kMax, kMax - 60, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebLogin::IsFresh(c.key_time, c.now), c.expected)
        << "key time " << c.key_time << ", now " << c.now;
  }
}

TEST(Clear, EmptiesTheRequest) {
  Request request;
  request.account = "wolf";
  request.key = "abcdEFGH0123456789_-";
  request.key_time = 99;
  WebLogin::Clear(request);
  EXPECT_EQ(request.account, "");
  EXPECT_EQ(request.key, "");
  // Back to 0, which IsFresh reads as unknown, so no old time sticks to a request that is used
  // again.
  EXPECT_EQ(request.key_time, 0);
}

}  // namespace
