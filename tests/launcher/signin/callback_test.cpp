/*
 * Checks how the loopback listener judges the browser's request that ends a sign-in. Tests build
 * raw request text with Request() or Get(), pass it to ParseCallback() with the expected state and
 * port, and mostly compare outcomes through ExpectOutcomes(). The rows also fix the order of the
 * decisions: a complete header, a valid request line and Host, the method and path, and then the
 * query, where a matching state decides how later faults are reported. Account and key are handed
 * out only with SignedIn.
 */
#include "launcher/signin/callback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loopback::Callback;
using loopback::OutcomeName;
using Outcome = loopback::Callback::Outcome;

// The default Host header in Get() repeats this number, so the two have to change together.
constexpr int kPort = 50123;
const std::string kState = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
// Exactly 20 characters, the only accepted length, using every kind of character a key may hold.
// Tests add or drop one character to step just outside the rule.
const std::string kKey = "abcdEFGH0123456789_-";
// A complete, acceptable query. Appending "&account=x" or the like turns it into one with a
// repeated parameter.
const std::string kQuery = "state=" + kState + "&account=wolf&key=" + kKey;

// A request with the given request line and header lines, each ended by CR LF, and the empty line.
std::string Request(const std::string& request_line, const std::string& headers) {
  // With no headers the result still ends in CR LF CR LF, so the request is complete.
  return request_line + "\r\n" + headers + "\r\n";
}

std::string Get(const std::string& target,
                const std::string& headers = "Host: 127.0.0.1:50123\r\n") {
  return Request("GET " + target + " HTTP/1.1", headers);
}

// One request and the outcome it must have; the name identifies the row when a check fails.
struct Case {
  const char* name;
  std::string request;
  Outcome outcome;
};

// Outcomes are compared by name so that a failure prints words instead of numbers. The array
// arrives as a pointer, which is why its length is passed along.
void ExpectOutcomes(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    const Callback result = loopback::ParseCallback(c.request, kState, kPort);
    EXPECT_EQ(OutcomeName(result.outcome), std::string(OutcomeName(c.outcome))) << c.name;
    // Whatever was read before a refusal must not leak out: a caller that overlooks the outcome
    // still finds no account and no key.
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
  // Here %45 gives "E" and %5F gives "_", which restores kKey, while %2B and %21 turn the account
  // into "w+o!". The empty parameters made by "&&" and by the final "&" are skipped.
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

// Most rows carry a query that would sign in, so only the method or path can be the cause. Both
// are compared as they were sent, with case kept and escapes not decoded: "/%63allback" is not
// taken for "/callback".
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

// The request line must be a method, a target starting with "/" and HTTP/1.0 or HTTP/1.1, with
// single spaces between them. A header that has ended but holds no request line is a BadRequest
// and not Incomplete, since more bytes could not repair it.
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

// A missing state, an empty one and a different one are all WrongState. This is settled before the
// error parameter is considered, so a stranger's "error=access_denied" cannot pass as the player
// declining.
TEST(ParseCallback, StateMustBePresentAndMatch) {
  std::string changed = kState;
  // Picks a letter that is sure to differ from the one in place, so the test keeps its meaning if
  // kState changes. The length stays the same, which leaves the content as the only difference.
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

// Plain comparison would find the empty value equal to the empty expected state, so this case
// needs its own refusal.
TEST(ParseCallback, AnEmptyExpectedStateMatchesNothing) {
  const Callback result = loopback::ParseCallback(Get("/callback?state=&account=a&key=k"), "",
                                                  kPort);
  EXPECT_EQ(OutcomeName(result.outcome), std::string("WrongState"));
}

// The error may stand before the state, so the whole query has to be read before anything is
// decided. Its mere presence is enough, without a value, and the account and key are then not
// judged at all.
TEST(ParseCallback, ErrorWithTheRightStateIsDeclined) {
  const std::string state = "state=" + kState;
  const Case cases[] = {
      {"error only", Get("/callback?" + state + "&error=access_denied"), Outcome::Declined},
      {"error wins over account and key", Get("/callback?" + kQuery + "&error=access_denied"),
       Outcome::Declined},
      {"error without a value", Get("/callback?error&" + state), Outcome::Declined},
      {"error wins over a key the launcher would refuse",
       Get("/callback?" + state + "&error=x&account=a&key=k+k"), Outcome::Declined},
  };
  ExpectOutcomes(cases, std::size(cases));
}

// Without the state nothing in the query is believed: a query that cannot be read is a bad
// request, the wait goes on.
TEST(ParseCallback, UnreadableQueriesWithoutTheStateAreBadRequests) {
  std::string changed = kState;
  changed[20] = changed[20] == 'A' ? 'B' : 'A';
  const std::string wrong = "state=" + changed;
  const std::string state = "state=" + kState;
  // A repeated state leaves it open which one counts, so it is a BadRequest even if both copies
  // match. Names are decoded before they are compared: "st%61te" is a second state. An unreadable
  // query also takes precedence over WrongState, as the rows with a wrong state show. Repeating a
  // name the launcher does not know is harmless.
  const Case cases[] = {
      {"state twice", Get("/callback?" + kQuery + "&" + state), Outcome::BadRequest},
      {"state twice, once encoded", Get("/callback?" + kQuery + "&st%61te=" + kState),
       Outcome::BadRequest},
      {"state twice, once wrong", Get("/callback?" + kQuery + "&" + wrong), Outcome::BadRequest},
      {"a bad escape in the state", Get("/callback?state=" + kState + "%zz&account=a&key=" + kKey),
       Outcome::BadRequest},
      {"account twice, wrong state", Get("/callback?" + wrong + "&account=a&account=b&key=" + kKey),
       Outcome::BadRequest},
      {"%zz in a value, wrong state", Get("/callback?" + wrong + "&account=a%zz&key=" + kKey),
       Outcome::BadRequest},
      {"%00 in a value, no state", Get("/callback?account=a%00&key=" + kKey),
       Outcome::BadRequest},
      {"error twice, wrong state", Get("/callback?" + wrong + "&error=a&error=b"),
       Outcome::BadRequest},
      {"bad escape in a name, wrong state", Get("/callback?" + wrong + "&%zz=1"),
       Outcome::BadRequest},
      {"unknown names may repeat", Get("/callback?" + kQuery + "&x=1&x=2"), Outcome::SignedIn},
  };
  ExpectOutcomes(cases, std::size(cases));
}

// Once the state matches the request is the website's answer, and every refusal of it is
// NotAKey: the browser gets the "Not signed in" page and the wait ends, as for a key of the
// wrong length. A 404 would leave the player waiting out the time limit.
TEST(ParseCallback, OnceTheStateMatchesEveryRefusalIsNotAKey) {
  // The same faults as in the test above, now behind a matching state: a doubled account was a
  // BadRequest there and is NotAKey here.
  const std::string state = "state=" + kState;
  const std::string a64(64, 'a');
  // Values are judged after decoding, so an escape cannot carry in a forbidden character: %22 is a
  // quote, %C0%AF an overlong form of "/", and %C2%9B a control character beyond ASCII. The key
  // with a dot is still 20 characters long, so the dot alone causes its refusal, and the 31-byte
  // account is one byte over the limit.
  const Case cases[] = {
      // What the query holds cannot be read.
      {"account twice", Get("/callback?" + kQuery + "&account=x"), Outcome::NotAKey},
      {"key twice", Get("/callback?" + kQuery + "&key=x"), Outcome::NotAKey},
      {"error twice", Get("/callback?" + state + "&error=a&error=b"), Outcome::NotAKey},
      {"%zz in a value", Get("/callback?" + state + "&account=a%zz&key=" + kKey),
       Outcome::NotAKey},
      {"%00 in a value", Get("/callback?" + state + "&account=a%00&key=" + kKey),
       Outcome::NotAKey},
      {"bad escape in an ignored parameter", Get("/callback?" + kQuery + "&x=%4"),
       Outcome::NotAKey},
      {"bad escape in a name", Get("/callback?" + kQuery + "&%zz=1"), Outcome::NotAKey},
      // Read, but not what the launcher can use.
      {"a raw + in the key (a space)", Get("/callback?" + state + "&account=wolf&key=" +
                                           kKey.substr(1, 9) + "+" + kKey.substr(11)),
       Outcome::NotAKey},
      {"space by %20", Get("/callback?" + state + "&account=a%20b&key=" + kKey),
       Outcome::NotAKey},
      {"a raw + in the account", Get("/callback?" + state + "&account=a+b&key=" + kKey),
       Outcome::NotAKey},
      {"DEL", Get("/callback?" + state + "&account=a&key=k%7F"), Outcome::NotAKey},
      {"empty account", Get("/callback?" + state + "&account=&key=" + kKey), Outcome::NotAKey},
      {"no key", Get("/callback?" + state + "&account=a"), Outcome::NotAKey},
      {"no account", Get("/callback?" + state + "&key=" + kKey), Outcome::NotAKey},
      {"nothing but the state", Get("/callback?" + state), Outcome::NotAKey},
      {"64-byte account", Get("/callback?" + state + "&account=" + a64 + "&key=" + kKey),
       Outcome::NotAKey},
      {"64-byte key", Get("/callback?" + state + "&account=a&key=" + a64), Outcome::NotAKey},
      {"65-byte account", Get("/callback?" + state + "&account=" + a64 + "a&key=k"),
       Outcome::NotAKey},
      {"65-byte key", Get("/callback?" + state + "&account=a&key=" + a64 + "a"),
       Outcome::NotAKey},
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
      {"a lone UTF-8 lead byte", Get("/callback?" + state + "&account=w%C3&key=" + kKey),
       Outcome::NotAKey},
      {"an overlong slash", Get("/callback?" + state + "&account=w%C0%AF&key=" + kKey),
       Outcome::NotAKey},
      {"a C1 control", Get("/callback?" + state + "&account=w%C2%9B&key=" + kKey),
       Outcome::NotAKey},
  };
  ExpectOutcomes(cases, std::size(cases));
}

// The browser's answer takes the names a pasted key takes (WebLogin::IsWellFormedAccount): a
// 20-character key of letters, digits, "_" and "-", an account of 1 to 30 bytes of printable
// ASCII without quotes or backslashes, or of letters beyond ASCII in UTF-8.
TEST(ParseCallback, AnswersTheLauncherAcceptsAreSignedIn) {
  const std::string state = "state=" + kState;
  std::string hangul_escaped;  // ten times U+D55C: 30 bytes of UTF-8
  std::string hangul;
  // Each syllable takes three bytes, so ten of them reach the 30-byte limit exactly. The escaped
  // form is 90 characters long in the request, which shows that the limit applies to the decoded
  // bytes.
  for (int i = 0; i < 10; ++i) {
    hangul_escaped += "%ED%95%9C";
    hangul += "\xED\x95\x9C";
  }
  const struct {
    const char* name;
    std::string account_sent;
    std::string account;
  } cases[] = {
      {"the key, 20 characters", "wolf", "wolf"},
      {"a 30-byte account", std::string(30, 'w'), std::string(30, 'w')},
      {"UTF-8 letters, escaped", "%C3%86rin.W%C3%B6lf", "\xC3\x86rin.W\xC3\xB6lf"},
      {"UTF-8 letters as they are", "\xC3\x86rin", "\xC3\x86rin"},
      {"30 bytes of Korean syllables", hangul_escaped, hangul},
  };
  for (const auto& c : cases) {
    const Callback result = loopback::ParseCallback(
        Get("/callback?" + state + "&account=" + c.account_sent + "&key=" + kKey), kState, kPort);
    ASSERT_EQ(OutcomeName(result.outcome), std::string("SignedIn")) << c.name;
    // The account comes back as decoded UTF-8, whether it was sent escaped or as raw bytes.
    EXPECT_EQ(result.account, c.account) << c.name;
    EXPECT_EQ(result.key, kKey) << c.name;
  }
}

// Incomplete means that more bytes may still finish the request, so it must stay distinct from
// BadRequest. An empty line ends the header with either kind of line ending, even mixed, and what
// follows is ignored: the foreign Host in the body row does no harm. A lone CR ends no line; it
// stays inside the Host value, which then no longer matches.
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
  // Padded to an exact total length, one byte below the limit here and on it in the next line. The
  // start is far shorter than 8,000 bytes, so these unsigned subtractions cannot wrap around.
  const std::string long8191 = start + std::string(8191 - start.size(), 'c');
  const std::string long8192 = start + std::string(8192 - start.size(), 'c');
  // A big but complete request is fine: the limit is on what the listener buffers.
  const std::string big_complete =
      start + std::string(8000 - start.size(), 'c') + "\r\nHost: 127.0.0.1:50123\r\n\r\n";
  // The Cookie line never ends in the first three rows, so only the length tells them apart: at
  // 8,191 bytes there is still room to wait, at 8,192 there is none. The complete request comes to
  // 8,027 bytes in all, and its long Cookie header is simply ignored.
  const Case cases[] = {
      {"8,191 bytes", long8191, Outcome::Incomplete},
      {"8,192 bytes", long8192, Outcome::BadRequest},
      {"20,000 bytes", start + std::string(20000, 'c'), Outcome::BadRequest},
      {"8,000-byte header that ends", big_complete, Outcome::SignedIn},
  };
  ExpectOutcomes(cases, std::size(cases));
}

}  // namespace
