// loopback::ParseCallback: what one HTTP request that reached the sign-in listener is: the
// website's callback with account, game key and the right state token, the website's report that
// the player refused, or anything else. Pure; called on the listener thread after every piece of
// a request arrives, so it also says when the request's header has not ended yet.
#pragma once

#include <string>
#include <string_view>

namespace loopback {

struct Callback {
  enum class Outcome {
    Incomplete = 0,  // the header has not ended yet
    BadRequest = 1,  // malformed or too large, wrong Host; a query with bad escapes or a
                     // repeated parameter whose state does not match
    NotFound = 2,    // a well-formed request for anything but GET /callback
    WrongState = 3,  // the callback carries no query, no state, or a state that does not match
    Declined = 4,    // the state matches, the query is well-formed and holds "error"
    SignedIn = 5,    // the state matches, no error, account and key are usable
    NotAKey = 6,     // the state matches, but the answer is refused: bad escapes, a repeated
                     // parameter, or an account or key that fail the launcher's own rules
                     // (WebLogin::IsWellFormedAccount and IsWellFormedKey), missing ones too
  };

  Outcome outcome = Outcome::Incomplete;
  std::string account;  // filled only for SignedIn
  std::string key;      // filled only for SignedIn; zeroed when the callback goes

  ~Callback();
};

// Requests whose header has not ended within this many bytes are refused.
constexpr size_t kMaxRequestBytes = 8192;

// Reads `request` (everything received so far) as a callback for the listener on 127.0.0.1:port
// that handed out `expected_state`. An empty expected state matches nothing.
Callback ParseCallback(std::string_view request, std::string_view expected_state, int port);

// The outcome's name ("SignedIn"), for test and log messages.
const char* OutcomeName(Callback::Outcome outcome);

}  // namespace loopback
