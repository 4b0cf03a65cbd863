#include "launcher/signin/callback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loopback::Callback;
using loopback::OutcomeName;
using Outcome = loopback::Callback::Outcome;

constexpr int kPort = 50123;
const std::string kState = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
const std::string kKey = "abcdEFGH0123456789_-";
const std::string kQuery = "state=" + kState + "&account=wolf&key=" + kKey;

// A request with the given request line and header lines, each ended by CR LF, and the empty line.
std::string Request(const std::string& request_line, const std::string& headers) {
  return request_line + "\r\n" + headers + "\r\n";
}

std::string Get(const std::string& target,
                const std::string& headers = "Host: 127.0.0.1:50123\r\n") {
  return Request("GET " + target + " HTTP/1.1", headers);
}

struct Case {
  const char* name;
  std::string request;
  Outcome outcome;
};

void ExpectOutcomes(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    const Callback result = loopback::ParseCallback(c.request, kState, kPort);
    EXPECT_EQ(OutcomeName(result.outcome), std::string(OutcomeName(c.outcome))) << c.name;
    if (result.outcome != Outcome::SignedIn) {
      EXPECT_EQ(result.account, "") << c.name;
      EXPECT_EQ(result.key, "") << c.name;
    }
  }
}

TEST(ParseCallback, SignedInGivesAccountAndKey) {
  const Callback result = loopback::ParseCallback(Get("/callback?" + kQuery), kState, kPort);
  ASSERT_EQ(OutcomeName(result.outcome), std::string("SignedIn"));
  EXPECT_EQ(result.account, "wolf");
  EXPECT_EQ(result.key, kKey);

  // Values are decoded; parameters come in any order; unknown ones are ignored.
  const Callback decoded = loopback::ParseCallback(
      Get("/callback?x=1&key=abcd%45FGH0123456789%5F-&&account=w%2Bo%21&state=" + kState + "&"),
      kState, kPort);
  ASSERT_EQ(OutcomeName(decoded.outcome), std::string("SignedIn"));
  EXPECT_EQ(decoded.account, "w+o!");
  EXPECT_EQ(decoded.key, kKey);
}

TEST(ParseCallback, HostMustNameThisListener) {
  const std::string target = "/callback?" + kQuery;
  const Case cases[] = {
      {"127.0.0.1 and the port", Get(target, "Host: 127.0.0.1:50123\r\n"), Outcome::SignedIn},
      {"localhost in capitals", Get(target, "Host: LOCALHOST:50123\r\n"), Outcome::SignedIn},
      {"name in any case, blanks around", Get(target, "hOST \t:  localhost:50123 \t\r\n"),
       Outcome::SignedIn},
      {"no Host header at all", Get(target, "Accept: */*\r\n"), Outcome::SignedIn},
      {"two matching Host headers",
       Get(target, "Host: 127.0.0.1:50123\r\nHost: localhost:50123\r\n"), Outcome::SignedIn},
      {"no port", Get(target, "Host: 127.0.0.1\r\n"), Outcome::BadRequest},
      {"another port", Get(target, "Host: 127.0.0.1:50124\r\n"), Outcome::BadRequest},
      {"port with a leading zero", Get(target, "Host: 127.0.0.1:050123\r\n"),
       Outcome::BadRequest},
      {"a rebound name", Get(target, "Host: evil.example:50123\r\n"), Outcome::BadRequest},
      {"IPv6 loopback", Get(target, "Host: [::1]:50123\r\n"), Outcome::BadRequest},
      {"empty Host", Get(target, "Host:\r\n"), Outcome::BadRequest},
      {"a second, foreign Host",
       Get(target, "Host: 127.0.0.1:50123\r\nHost: evil.example:50123\r\n"), Outcome::BadRequest},
      {"host checked before the path", Get("/favicon.ico", "Host: evil.example\r\n"),
       Outcome::BadRequest},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, AnythingButGetOfCallbackIsNotFound) {
  const Case cases[] = {
      {"favicon", Get("/favicon.ico"), Outcome::NotFound},
      {"root", Get("/"), Outcome::NotFound},
      {"POST", Request("POST /callback?" + kQuery + " HTTP/1.1", ""), Outcome::NotFound},
      {"HEAD", Request("HEAD /callback?" + kQuery + " HTTP/1.1", ""), Outcome::NotFound},
      {"lower-case method", Request("get /callback?" + kQuery + " HTTP/1.1", ""),
       Outcome::NotFound},
      {"path in capitals", Get("/Callback?" + kQuery), Outcome::NotFound},
      {"trailing slash", Get("/callback/?" + kQuery), Outcome::NotFound},
      {"encoded path", Get("/%63allback?" + kQuery), Outcome::NotFound},
      {"HTTP/1.0 is read too", Request("GET /favicon.ico HTTP/1.0", ""), Outcome::NotFound},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, MalformedRequestLinesAreBadRequests) {
  const Case cases[] = {
      {"no version", Request("GET /callback?" + kQuery, ""), Outcome::BadRequest},
      {"HTTP/2", Request("GET /callback?" + kQuery + " HTTP/2", ""), Outcome::BadRequest},
      {"not HTTP", Request("GET /callback?" + kQuery + " FTP/1.1", ""), Outcome::BadRequest},
      {"target without slash", Request("GET callback?" + kQuery + " HTTP/1.1", ""),
       Outcome::BadRequest},
      {"space in the target", Request("GET /call back HTTP/1.1", ""), Outcome::BadRequest},
      {"two spaces after the method", Request("GET  /callback HTTP/1.1", ""),
       Outcome::BadRequest},
      {"empty request line", Request("", "Host: 127.0.0.1:50123\r\n"), Outcome::BadRequest},
      {"only an empty line", "\r\n\r\n", Outcome::BadRequest},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, StateMustBePresentAndMatch) {
  std::string changed = kState;
  changed[20] = changed[20] == 'A' ? 'B' : 'A';
  const Case cases[] = {
      {"no query", Get("/callback"), Outcome::WrongState},
      {"empty query", Get("/callback?"), Outcome::WrongState},
      {"no state", Get("/callback?account=wolf&key=" + kKey), Outcome::WrongState},
      {"empty state", Get("/callback?state=&account=wolf&key=" + kKey), Outcome::WrongState},
      {"state without =", Get("/callback?state&account=wolf&key=" + kKey), Outcome::WrongState},
      {"one character changed", Get("/callback?state=" + changed + "&account=wolf&key=" + kKey),
       Outcome::WrongState},
      {"one character short",
       Get("/callback?state=" + kState.substr(1) + "&account=wolf&key=" + kKey),
       Outcome::WrongState},
      {"one character more", Get("/callback?state=" + kState + "A&account=wolf&key=" + kKey),
       Outcome::WrongState},
      {"wrong state with error", Get("/callback?state=" + changed + "&error=access_denied"),
       Outcome::WrongState},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, AnEmptyExpectedStateMatchesNothing) {
  const Callback result = loopback::ParseCallback(Get("/callback?state=&account=a&key=k"), "",
                                                  kPort);
  EXPECT_EQ(OutcomeName(result.outcome), std::string("WrongState"));
}

TEST(ParseCallback, ErrorWithTheRightStateIsDeclined) {
  const std::string state = "state=" + kState;
  const Case cases[] = {
      {"error only", Get("/callback?" + state + "&error=access_denied"), Outcome::Declined},
      {"error wins over account and key", Get("/callback?" + kQuery + "&error=access_denied"),
       Outcome::Declined},
      {"error without a value", Get("/callback?error&" + state), Outcome::Declined},
      {"error twice", Get("/callback?" + state + "&error=a&error=b"), Outcome::BadRequest},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, RepeatedOrUndecodableParametersAreBadRequests) {
  const std::string state = "state=" + kState;
  const Case cases[] = {
      {"state twice", Get("/callback?" + kQuery + "&" + state), Outcome::BadRequest},
      {"account twice", Get("/callback?" + kQuery + "&account=x"), Outcome::BadRequest},
      {"key twice", Get("/callback?" + kQuery + "&key=x"), Outcome::BadRequest},
      {"state twice, once encoded", Get("/callback?" + kQuery + "&st%61te=" + kState),
       Outcome::BadRequest},
      {"%zz in a value", Get("/callback?" + state + "&account=a%zz&key=" + kKey),
       Outcome::BadRequest},
      {"%00 in a value", Get("/callback?" + state + "&account=a%00&key=" + kKey),
       Outcome::BadRequest},
      {"bad escape in an ignored parameter", Get("/callback?" + kQuery + "&x=%4"),
       Outcome::BadRequest},
      {"bad escape in a name", Get("/callback?" + kQuery + "&%zz=1"), Outcome::BadRequest},
      {"unknown names may repeat", Get("/callback?" + kQuery + "&x=1&x=2"), Outcome::SignedIn},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, AccountAndKeyMustBeOneTo64PrintableBytes) {
  const std::string state = "state=" + kState;
  const std::string a64(64, 'a');
  const Case cases[] = {
      // Printable and short enough to be read, but not what the launcher can use.
      {"64-byte account", Get("/callback?" + state + "&account=" + a64 + "&key=" + kKey),
       Outcome::NotAKey},
      {"64-byte key", Get("/callback?" + state + "&account=a&key=" + a64), Outcome::NotAKey},
      {"65-byte account", Get("/callback?" + state + "&account=" + a64 + "a&key=k"),
       Outcome::BadRequest},
      {"65-byte key", Get("/callback?" + state + "&account=a&key=" + a64 + "a"),
       Outcome::BadRequest},
      {"space by %20", Get("/callback?" + state + "&account=a%20b&key=k"), Outcome::BadRequest},
      {"space by +", Get("/callback?" + state + "&account=a&key=k+k"), Outcome::BadRequest},
      {"DEL", Get("/callback?" + state + "&account=a&key=k%7F"), Outcome::BadRequest},
      {"UTF-8", Get("/callback?" + state + "&account=%C3%A6&key=k"), Outcome::BadRequest},
      {"empty account", Get("/callback?" + state + "&account=&key=k"), Outcome::BadRequest},
      {"no key", Get("/callback?" + state + "&account=a"), Outcome::BadRequest},
      {"no account", Get("/callback?" + state + "&key=k"), Outcome::BadRequest},
  };
  ExpectOutcomes(cases, std::size(cases));
}

// The launcher's own rules decide before the browser is answered: a 20-character key of
// letters, digits, "_" and "-", an account of 1 to 30 bytes without quotes or backslashes.
TEST(ParseCallback, AnswersTheLauncherWouldRefuseAreNotAKey) {
  const std::string state = "state=" + kState;
  const Case cases[] = {
      {"the key, 20 characters", Get("/callback?" + state + "&account=wolf&key=" + kKey),
       Outcome::SignedIn},
      {"a 30-byte account", Get("/callback?" + state + "&account=" + std::string(30, 'w') +
                                "&key=" + kKey),
       Outcome::SignedIn},
      {"a 21-character key", Get("/callback?" + state + "&account=wolf&key=" + kKey + "x"),
       Outcome::NotAKey},
      {"a 19-character key", Get("/callback?" + state + "&account=wolf&key=" + kKey.substr(1)),
       Outcome::NotAKey},
      {"a dot in the key",
       Get("/callback?" + state + "&account=wolf&key=" + kKey.substr(1) + "."), Outcome::NotAKey},
      {"a 31-byte account", Get("/callback?" + state + "&account=" + std::string(31, 'w') +
                                "&key=" + kKey),
       Outcome::NotAKey},
      {"a quote in the account", Get("/callback?" + state + "&account=w%22olf&key=" + kKey),
       Outcome::NotAKey},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, HeaderEndsAtAnEmptyLineWithOrWithoutCarriageReturns) {
  const std::string line = "GET /callback?" + kQuery + " HTTP/1.1";
  const Case cases[] = {
      {"no empty line yet", line + "\r\nHost: 127.0.0.1:50123\r\n", Outcome::Incomplete},
      {"request line only", line + "\r\n", Outcome::Incomplete},
      {"nothing yet", "", Outcome::Incomplete},
      {"half of the ending", line + "\r\n\r", Outcome::Incomplete},
      {"bare line feeds", line + "\nHost: 127.0.0.1:50123\n\n", Outcome::SignedIn},
      {"CR LF then a bare LF", line + "\r\nHost: 127.0.0.1:50123\r\n\n", Outcome::SignedIn},
      {"a body after the header is not read", line + "\r\n\r\nHost: evil.example\r\n\r\n",
       Outcome::SignedIn},
      // CR LF CR LF is looked for first, so everything before it is header, blank line and all.
      {"a bare blank line before the real end",
       line + "\n\nHost: evil.example:50123\r\n\r\n", Outcome::BadRequest},
      {"lines without a colon are not headers", line + "\r\nnonsense\r\n\r\n",
       Outcome::SignedIn},
      {"a bare CR inside the Host value", line + "\r\nHost: 127.0.0.1:50123\rX\r\n\r\n",
       Outcome::BadRequest},
  };
  ExpectOutcomes(cases, std::size(cases));
}

TEST(ParseCallback, RequestsStillWithoutAnEndAt8192BytesAreBadRequests) {
  const std::string start = "GET /callback?" + kQuery + " HTTP/1.1\r\nCookie: ";
  const std::string long8191 = start + std::string(8191 - start.size(), 'c');
  const std::string long8192 = start + std::string(8192 - start.size(), 'c');
  // A big but complete request is fine: the limit is on what the listener buffers.
  const std::string big_complete =
      start + std::string(8000 - start.size(), 'c') + "\r\nHost: 127.0.0.1:50123\r\n\r\n";
  const Case cases[] = {
      {"8,191 bytes", long8191, Outcome::Incomplete},
      {"8,192 bytes", long8192, Outcome::BadRequest},
      {"20,000 bytes", start + std::string(20000, 'c'), Outcome::BadRequest},
      {"8,000-byte header that ends", big_complete, Outcome::SignedIn},
  };
  ExpectOutcomes(cases, std::size(cases));
}

}  // namespace
