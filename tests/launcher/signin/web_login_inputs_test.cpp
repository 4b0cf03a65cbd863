/*
 * Covers the ways a sign-in Request gets filled: from pasted text, from command-line options and
 * from environment values, plus the splitting of one line into words. The sources treat held
 * values differently: a paste replaces account and key together or not at all, a later option
 * replaces an earlier one, and the environment fills only gaps. Whether the values are well formed
 * is not judged here, so short keys such as "abc" pass.
 */
#include "launcher/signin/web_login_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WebLogin::Request;

// The brackets keep word borders visible in a failure message: {"a b"} gives "[a b]" and {"a",
// "b"} gives "[a][b]". An empty word shows as "[]", an empty list as "".
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "]";
  return out;
}

TEST(ParsePasted, ReadsAccountColonKeyAndSmallObjects) {
  // A 22-character key: read as is; IsUsable refuses it later for its length.
  const std::string key22 = "abcDEF012_-ghiJKL345_-";
  const std::string json = R"({"account": "wolf", "key":"abcdEFGH0123456789_-"})";
  // In a raw literal the backslashes reach the parser as written. The key is k, the six characters
  // of the escape, then y, and it must come out as that same text, not as "kAy".
  const std::string json_escapes = R"({"key": "k\u0041y", "account" :"a\\b"})";
  const struct {
    const char* name;
    std::string text;
    std::string account;
    std::string key;
  } cases[] = {
      {"account:key with blanks around", "  wolf:" + key22 + "\n", "wolf", key22},
      {"CR LF and tabs trimmed", "\t\r\nwolf:key\r\n", "wolf", "key"},
      {"split at the last colon", "a:b:key", "a:b", "key"},
      {"object", json, "wolf", "abcdEFGH0123456789_-"},
      {"object members in any order, escapes kept", json_escapes, "a\\\\b", "k\\u0041y"},
      {"object values are not trimmed", R"({"account":" w ","key":"k "})", " w ", "k "},
      {"exactly 256 bytes", std::string(250, 'a') + ":" + std::string(5, 'k'),
       std::string(250, 'a'), "kkkkk"},
  };
  for (const auto& c : cases) {
    Request request;
    // Not the default 0, so a reset by the parser would show.
    request.key_time = 42;
    ASSERT_TRUE(WebLogin::ParsePasted(c.text, request)) << c.name;
    EXPECT_EQ(request.account, c.account) << c.name;
    EXPECT_EQ(request.key, c.key) << c.name;
    EXPECT_EQ(request.key_time, 42) << c.name << ": the key time is left alone";
  }
}

// The limits sit right beside accepted cases: 250 + 1 + 6 bytes is one past the 256 allowed.
// "wolf:key:" splits at its last colon, which leaves an empty key.
TEST(ParsePasted, RefusesAndLeavesTheRequestAlone) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"only blanks", " \t\r\n "},
      {"no colon", "wolfkey"},
      {"nothing before the last colon", ":key"},
      {"nothing after the last colon", "wolf:key:"},
      {"257 bytes", std::string(250, 'a') + ":" + std::string(6, 'k')},
      {"object without key", R"({"account":"wolf"})"},
      {"object without account", R"({"key":"abc"})"},
      {"object key without a closing quote", R"({"account":"wolf","key":"abc)"},
      {"object key without a colon", R"({"account":"wolf","key" "abc"})"},
  };
  for (const auto& c : cases) {
    Request request;
    // Filled beforehand to catch a half-done write: the object without a key still holds a valid
    // account, "wolf", which must not replace "before".
    request.account = "before";
    request.key = "old";
    request.key_time = 7;
    EXPECT_FALSE(WebLogin::ParsePasted(c.text, request)) << c.name;
    EXPECT_EQ(request.account, "before") << c.name;
    EXPECT_EQ(request.key, "old") << c.name;
    EXPECT_EQ(request.key_time, 7) << c.name;
  }
}

TEST(TakeArgs, TakesTheSignInOptionsAndKeepsTheRest) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string account;
    std::string key;
    // Values of up to 18 digits are taken. An int64_t holds any of those, but not every 19-digit
    // number, so the limit on length makes an overflow check needless.
    int64_t key_time;
    std::vector<std::string> rest;
  } cases[] = {
      {"separate and joined values",
       {"--web-account", "wolf", "--start", "--web-key=abc"}, "wolf", "abc", 0, {"--start"}},
      {"key time joined", {"--web-key-time=1700000000"}, "", "", 1700000000, {}},
      {"key time separate", {"--web-key-time", "123456789012345678"}, "", "", 123456789012345678,
       {}},
      {"key time not all digits", {"--web-key-time=12a"}, "", "", 0, {}},
      {"key time of 19 digits", {"--web-key-time=1234567890123456789"}, "", "", 0, {}},
      {"key time empty", {"--web-key-time="}, "", "", 0, {}},
      {"last option takes an empty value", {"-x", "--web-account"}, "", "", 0, {"-x"}},
      {"value may look like an option", {"--web-key", "--start"}, "", "--start", 0, {}},
      {"value may hold an equals sign", {"--web-key=a=b"}, "", "a=b", 0, {}},
      {"longer names are not options", {"--web-keys", "--web-key-times=5", "--web-accountx=a"},
       "", "", 0, {"--web-keys", "--web-key-times=5", "--web-accountx=a"}},
      {"later value wins", {"--web-key=one", "--web-key", "two"}, "", "two", 0, {}},
      {"nothing to take", {"--dry-run", "a"}, "", "", 0, {"--dry-run", "a"}},
  };
  for (const auto& c : cases) {
    Request request;
    // An option is taken out of the list even when its value is refused, so "--web-key-time=12a"
    // leaves no rest. The remaining words keep their order.
    const std::vector<std::string> rest = WebLogin::TakeArgs(c.arguments, request);
    EXPECT_EQ(Join(rest), Join(c.rest)) << c.name;
    EXPECT_EQ(request.account, c.account) << c.name;
    EXPECT_EQ(request.key, c.key) << c.name;
    EXPECT_EQ(request.key_time, c.key_time) << c.name;
  }
}

TEST(TakeArgs, LeavesTheKeyTimeAloneForABadValue) {
  Request request;
  // The table above starts from 0 and cannot tell a value left alone from one reset to 0; 55 can.
  request.key_time = 55;
  WebLogin::TakeArgs({"--web-key-time=12a"}, request);
  EXPECT_EQ(request.key_time, 55);
}

TEST(FillFromEnvironment, FillsOnlyWhatIsMissing) {
  const struct {
    const char* name;
    // Written in the order account, key, key time. An empty text or a key time of 0 counts as
    // missing.
    Request before;
    // nullptr means that the variable is not set, as getenv reports it. The values come in as
    // arguments, so the test need not change its own environment.
    const char* account;
    const char* key;
    const char* key_time;
    std::string account_after;
    std::string key_after;
    int64_t key_time_after;
  } cases[] = {
      {"all missing", {}, "wolf", "abc", "1700000000", "wolf", "abc", 1700000000},
      {"nothing set", {}, nullptr, nullptr, nullptr, "", "", 0},
      {"empty values fill nothing", {}, "", "", "", "", "", 0},
      {"held values stay", {"mine", "kept", 9}, "wolf", "abc", "1700000000", "mine", "kept", 9},
      {"only the missing key", {"mine", "", 9}, "wolf", "abc", "5", "mine", "abc", 9},
      {"key time not digits", {}, nullptr, nullptr, "17e8", "", "", 0},
      {"key time of 19 digits", {}, nullptr, nullptr, "1234567890123456789", "", "", 0},
  };
  for (const auto& c : cases) {
    // A copy, because the call changes the request in place and the table is const.
    Request request = c.before;
    WebLogin::FillFromEnvironment(request, c.account, c.key, c.key_time);
    EXPECT_EQ(request.account, c.account_after) << c.name;
    EXPECT_EQ(request.key, c.key_after) << c.name;
    EXPECT_EQ(request.key_time, c.key_time_after) << c.name;
  }
}

// Quotes are ordinary characters here, so a quoted value with a space falls apart into two words
// that each keep one quote. Runs of separators, also at the ends, give no empty words.
TEST(SplitCommandLine, SplitsAtSpacesAndTabsWithoutQuoting) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"--start", {"--start"}},
      {"  a \t b  c ", {"a", "b", "c"}},
      {R"(--web-account "two words")", {"--web-account", "\"two", "words\""}},
      {"a\nb", {"a\nb"}},  // only spaces and tabs separate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Join(WebLogin::SplitCommandLine(c.text)), Join(c.words)) << "text: " << c.text;
  }
}

}  // namespace
