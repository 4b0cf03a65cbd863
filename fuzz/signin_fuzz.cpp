// The sign-in's parsers of outside input: the browser's request (loopback::ParseCallback), the
// pasted key text (WebLogin::ParsePasted) and the arguments a game client may pass
// (WebLogin::TakeArgs, from the input's lines).
// Besides surviving the sanitizers, every result must keep the promises the listener and the
// window rely on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/signin/callback.h"
#include "launcher/signin/web_login.h"
#include "launcher/signin/web_login_inputs.h"

namespace {

constexpr std::string_view kState = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
constexpr int kPort = 50123;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckCallback(std::string_view request) {
  using Outcome = loopback::Callback::Outcome;
  const loopback::Callback result = loopback::ParseCallback(request, kState, kPort);
  if (result.outcome == Outcome::SignedIn) {
    // What the browser is told is signed in, the window accepts.
    Require(WebLogin::IsWellFormedAccount(result.account) &&
            WebLogin::IsWellFormedKey(result.key));
    Require(request.find(kState) != std::string_view::npos ||
            request.find('%') != std::string_view::npos);
  } else {
    Require(result.account.empty() && result.key.empty());
  }
  if (result.outcome == Outcome::Incomplete) Require(request.size() < loopback::kMaxRequestBytes);
  // Without the expected state nothing is ever believed.
  const Outcome blind = loopback::ParseCallback(request, "", kPort).outcome;
  Require(blind != Outcome::SignedIn && blind != Outcome::Declined);
}

void CheckPasted(std::string_view text) {
  WebLogin::Request request{"before", "old", 7};
  if (WebLogin::ParsePasted(text, request)) {
    // An object's values may be empty (IsUsable refuses them later); account:key parts may not.
    const bool object = text.find('{') != std::string_view::npos;
    Require(object || (!request.account.empty() && !request.key.empty()));
    // Each value lies within the 256 bytes; an object's two values may overlap.
    Require(request.account.size() <= 256 && request.key.size() <= 256);
  } else {
    Require(request.account == "before" && request.key == "old");
  }
  Require(request.key_time == 7);
}

// What TakeArgs leaves is the input's other arguments, in order, and none of its options.
void CheckArgs(std::string_view text) {
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  WebLogin::Request request;
  const std::vector<std::string> rest = WebLogin::TakeArgs(arguments, request);
  Require(rest.size() <= arguments.size());
  size_t next = 0;
  for (const std::string& argument : rest) {
    while (next < arguments.size() && arguments[next] != argument) ++next;
    Require(next < arguments.size());  // a kept argument, in its order
    ++next;
    for (const char* option : {"--web-account", "--web-key", "--web-key-time"}) {
      Require(argument != option && argument.rfind(std::string(option) + "=", 0) != 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckCallback(input);
  CheckPasted(input);
  CheckArgs(input);
  return 0;
}
