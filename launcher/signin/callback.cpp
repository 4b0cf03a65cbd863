#include "launcher/signin/callback.h"

#include <array>
#include <vector>

#include "lang/ascii.h"
#include "launcher/signin/constant_time.h"
#include "launcher/signin/secret.h"
#include "launcher/signin/url_text.h"
#include "launcher/signin/web_login.h"

namespace loopback {

Callback::~Callback() { signin::Wipe(key); }

namespace {

using Outcome = Callback::Outcome;

// The query parameters the callback may carry, each allowed once. Every value is zeroed when the
// parameters go: the key is among them, and a misspelt request may carry it under another name.
struct Params {
  enum Name { kState, kAccount, kKey, kError, kCount };
  std::array<std::string, kCount> value;  // decoded; empty when the value could not be decoded
  std::array<int, kCount> seen{};         // how often the name came
  bool malformed = false;  // a bad escape anywhere, or a name of ours given twice

  ~Params() {
    for (std::string& v : value) signin::Wipe(v);
  }
};

// The header without the empty line that ends it; false while that line has not arrived.
bool FindHeader(std::string_view request, std::string_view& header) {
  size_t end = request.find("\r\n\r\n");
  if (end == std::string_view::npos) end = request.find("\n\n");
  if (end == std::string_view::npos) return false;
  header = request.substr(0, end);
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view header) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = header.find('\n', start);
    std::string_view line = header.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool ParseRequestLine(std::string_view line, std::string_view& method, std::string_view& target) {
  const size_t first = line.find(' ');
  const size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last) return false;
  if (line.substr(last + 1).substr(0, 7) != "HTTP/1.") return false;
  method = line.substr(0, first);
  target = line.substr(first + 1, last - first - 1);
  return !target.empty() && target.front() == '/' && target.find(' ') == std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Every Host header must name this listener. A web page that has a hostile name resolve to
// 127.0.0.1 still sends its own name here, so it cannot reach the callback from the browser.
bool HostsMatch(const std::vector<std::string_view>& lines, int port) {
  const std::string suffix = ":" + std::to_string(port);
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    if (AsciiLower(TrimBlanks(lines[i].substr(0, colon))) != "host") continue;
    const std::string value = AsciiLower(TrimBlanks(lines[i].substr(colon + 1)));
    if (value != "127.0.0.1" + suffix && value != "localhost" + suffix) return false;
  }
  return true;
}

int ParamIndex(std::string_view name) {
  static constexpr std::array<std::string_view, Params::kCount> kNames = {"state", "account", "key",
                                                                          "error"};
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i]) return static_cast<int>(i);
  }
  return -1;
}

// Decodes one name=value piece into the parameters. A piece that cannot be decoded, or a name of
// ours given again, marks the query malformed; reading goes on, so that the state is known
// whatever else the query holds.
void ReadParam(std::string_view piece, Params& params) {
  const size_t equals = piece.find('=');
  std::string name;
  std::string value;
  const bool name_read = UrlDecode(piece.substr(0, equals), name);
  const bool value_read = UrlDecode(
      equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1), value);
  const int index = name_read ? ParamIndex(name) : -1;
  if (!name_read || !value_read || (index >= 0 && params.seen[index] > 0)) {
    params.malformed = true;
  }
  if (index >= 0 && ++params.seen[index] == 1 && value_read) params.value[index].swap(value);
  signin::Wipe(name);
  signin::Wipe(value);
}

void ReadQuery(std::string_view query, Params& params) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) ReadParam(piece, params);
    start = end + 1;
  }
}

// One state parameter, decoded, equal to the one handed out. Only the website (through the
// player's browser) knows it: a request that carries it is the website's answer.
bool StateMatches(const Params& params, std::string_view expected_state) {
  return params.seen[Params::kState] == 1 && !expected_state.empty() &&
         ConstantTimeEquals(params.value[Params::kState], expected_state);
}

// The outcome of a well-formed GET /callback from its target's query. Once the state matches,
// every refusal is NotAKey: the browser is told the player is not signed in and the wait ends,
// where a 404 would leave the player waiting out the whole time limit.
Callback ReadCallbackQuery(std::string_view target, std::string_view expected_state) {
  Callback result;
  const size_t question = target.find('?');
  Params params;
  if (question != std::string_view::npos) ReadQuery(target.substr(question + 1), params);
  if (!StateMatches(params, expected_state)) {
    result.outcome = params.malformed ? Outcome::BadRequest : Outcome::WrongState;
  } else if (params.malformed) {
    result.outcome = Outcome::NotAKey;
  } else if (params.seen[Params::kError] > 0) {
    result.outcome = Outcome::Declined;
  } else if (!WebLogin::IsWellFormedAccount(params.value[Params::kAccount]) ||
             !WebLogin::IsWellFormedKey(params.value[Params::kKey])) {
    // The rules the window applies to any key: the browser must not be told the player is
    // signed in when the window would refuse the answer.
    result.outcome = Outcome::NotAKey;
  } else {
    result.outcome = Outcome::SignedIn;
    result.account.swap(params.value[Params::kAccount]);
    result.key.swap(params.value[Params::kKey]);
  }
  return result;
}

Callback OnlyOutcome(Outcome outcome) {
  Callback result;
  result.outcome = outcome;
  return result;
}

}  // namespace

Callback ParseCallback(std::string_view request, std::string_view expected_state, int port) {
  std::string_view header;
  if (!FindHeader(request, header)) {
    return OnlyOutcome(request.size() >= kMaxRequestBytes ? Outcome::BadRequest
                                                          : Outcome::Incomplete);
  }
  const std::vector<std::string_view> lines = SplitLines(header);
  std::string_view method;
  std::string_view target;
  if (!ParseRequestLine(lines[0], method, target) || !HostsMatch(lines, port)) {
    return OnlyOutcome(Outcome::BadRequest);
  }
  if (method != "GET" || target.substr(0, target.find('?')) != "/callback") {
    return OnlyOutcome(Outcome::NotFound);
  }
  return ReadCallbackQuery(target, expected_state);
}

const char* OutcomeName(Callback::Outcome outcome) {
  switch (outcome) {
    case Outcome::Incomplete: return "Incomplete";
    case Outcome::BadRequest: return "BadRequest";
    case Outcome::NotFound: return "NotFound";
    case Outcome::WrongState: return "WrongState";
    case Outcome::Declined: return "Declined";
    case Outcome::SignedIn: return "SignedIn";
    case Outcome::NotAKey: return "NotAKey";
  }
  return "?";
}

}  // namespace loopback
