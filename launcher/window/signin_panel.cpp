// The website sign-in from the window: a key pasted from the clipboard, or the browser round
// trip answered on the loopback listener. Main thread; the listener's own thread only changes
// its phase and wakes the loop with an SDL user event. The browser's opener is never waited
// for: each pass of the loop asks what became of it (FollowOpener).

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/environment.h"
#include "launcher/log.h"
#include "launcher/signin/url_text.h"
#include "launcher/signin/web_login_inputs.h"
#include "launcher/window/launcher.h"

using Phase = loopback::Listener::Phase;

namespace {

constexpr int kSignInSeconds = 180;
// An opener that has not ended by then is taken to be opening the page: some run the browser
// itself and end only when it does. One that fails sooner (no browser) ends with a failure.
constexpr Uint32 kOpenerMilliseconds = 3000;

// The clipboard's text, or empty. SDL's copy is zeroed before it is freed: it may be a key.
std::string ClipboardText() {
  if (!SDL_HasClipboardText()) return "";
  char* text = SDL_GetClipboardText();
  if (!text) return "";
  std::string copy = text;
  std::memset(text, 0, std::strlen(text));
  SDL_free(text);
  return copy;
}

std::string StripSlashes(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

const char* PhaseWord(Phase phase) {
  switch (phase) {
    case Phase::Answered: return "answered";
    case Phase::Declined: return "declined";
    case Phase::TimedOut: return "timed out";
    case Phase::Cancelled: return "cancelled";
    case Phase::Failed: return "failed";
    default: return "waiting";
  }
}

}  // namespace

std::string WebsiteBase() {
  if (EnvSet("UMBRAVEL_WEBSITE_URL")) return StripSlashes(EnvValue("UMBRAVEL_WEBSITE_URL"));
  if (EnvSet("UMBRAVEL_WEBSITE")) return StripSlashes(EnvValue("UMBRAVEL_WEBSITE"));
  return UMBRAVEL_WEBSITE_DEFAULT;
}

bool Launcher::UseCopiedKey() {
  std::string text = ClipboardText();
  WebLogin::Request pasted;
  const bool usable = !text.empty() && WebLogin::ParsePasted(text, pasted) &&
                      WebLogin::IsUsable(pasted);
  std::memset(text.data(), 0, text.size());
  if (!usable) return false;
  SDL_SetClipboardText("");  // the key is good for one start only
  pasted.key_time = static_cast<int64_t>(std::time(nullptr));
  request = pasted;
  signin_status = FormatText(
      Lang::TFmt("launcher.Launcher.logging_in_as_with_the", "Logging in as %s with the website key"),
      request.account);
  return true;
}

bool Launcher::PasteKeyFlow() {
  if (UseCopiedKey()) return true;
  signin_status = Lang::Get("launcher.Launcher.copy_the_key_from_the",
                            "Copy the key from the website, then click Use the copied key");
  OpenInBrowser(WebsiteBase() + "/account/game-key", BrowserPage::kGameKey);
  return false;
}

bool Launcher::StartBrowserLogin() {
  if (UseCopiedKey()) return true;
  std::string error;
  if (!listener.Start(kSignInSeconds, WakeWindow, error)) {
    std::fprintf(stderr, "launcher: website sign-in: %s\n", error.c_str());
    paste_mode = true;
    return PasteKeyFlow();
  }
  handled_phase = Phase::Waiting;
  signin_status =
      Lang::Get("launcher.Launcher.allow_the_sign_in_in", "Allow the sign-in in your browser");
  OpenInBrowser(loopback::LoginUrl(WebsiteBase(), listener.Port(), listener.State()),
                BrowserPage::kSignIn);
  return false;
}

void Launcher::OpenInBrowser(const std::string& url, BrowserPage page) {
  opener_page = page;
  opener_started = ticks();
  opener.Start(url);
  FollowOpener();  // no opener at all is said at once
}

void Launcher::FollowOpener() {
  using State = platform::BrowserOpener::State;
  if (opener.state() == State::kIdle) return;
  const State now = opener.Check();
  if (now == State::kRunning && ticks() - opener_started < kOpenerMilliseconds) return;
  opener.Forget();
  if (now != State::kFailed) return;
  // Only the sign-in still waiting for this page learns of the failure: a sign-in that ended
  // meanwhile (answered, cancelled) keeps what it says.
  const bool for_this_wait = opener_page == BrowserPage::kSignIn
                                 ? listener.CurrentPhase() == Phase::Waiting
                                 : !WebLogin::IsUsable(request);
  if (!for_this_wait) return;
  LogLine("website sign-in: the browser could not be opened");
  if (opener_page == BrowserPage::kSignIn) {
    listener.Cancel();
    handled_phase = listener.CurrentPhase();
    signin_status = Lang::Get("launcher.Launcher.could_not_open_the_browser",
                              "Could not open the browser: paste a key instead");
  } else {
    signin_status = FormatText(Lang::TFmt("launcher.Launcher.open_account_game_key_copy",
                                          "Open %s/account/game-key, copy the key, then click here again"),
                               WebsiteBase());
  }
}

bool Launcher::FollowListener() {
  const Phase phase = listener.CurrentPhase();
  if (phase == Phase::Waiting) {
    const int left = listener.SecondsLeft();
    // Lang::TFmt only hands out a translation with the same two int conversions.
    char line[256];
    std::snprintf(line, sizeof line,
                  Lang::TFmt("launcher.Launcher.allow_the_sign_in_in_2",
                             "Allow the sign-in in your browser (%d:%02d left)"),
                  left / 60, left % 60);
    signin_status = line;
    return false;
  }
  if (phase == handled_phase) return false;
  handled_phase = phase;
  LogLine(std::string("website sign-in: ") + PhaseWord(phase));
  switch (phase) {
    case Phase::Answered: {
      WebLogin::Request answer;
      if (!listener.Take(answer.account, answer.key) || !WebLogin::IsUsable(answer)) {
        signin_status = Lang::Get("launcher.Launcher.the_website_s_answer_was",
                                  "The website's answer was not a game key: try again");
        return false;
      }
      answer.key_time = static_cast<int64_t>(std::time(nullptr));
      request = answer;
      signin_status = FormatText(
          Lang::TFmt("launcher.Launcher.signed_in_as_with_the", "Signed in as %s with the website"),
          request.account);
      if (window) SDL_RaiseWindow(window);
      RefreshState();
      return StartAfterSignIn();
    }
    case Phase::Declined:
      signin_status = Lang::Get("launcher.Launcher.sign_in_was_declined_in",
                                "Sign-in was declined in the browser");
      break;
    case Phase::TimedOut:
      signin_status = Lang::Get("launcher.Launcher.no_answer_from_the_browser",
                                "No answer from the browser in 3 minutes: try again or paste a key");
      break;
    case Phase::Cancelled:
      signin_status = Lang::Get("launcher.Launcher.website_sign_in_cancelled_try",
                                "Website sign-in cancelled: try again or paste a key");
      break;
    case Phase::Failed:
      signin_status = Lang::Get("launcher.Launcher.website_sign_in_failed_try",
                                "Website sign-in failed: try again or paste a key");
      break;
    default:
      break;
  }
  return false;
}

bool Launcher::SignInSplit() const {
  if (paste_mode || WebLogin::IsUsable(request)) return false;
  switch (listener.CurrentPhase()) {
    case Phase::Waiting: case Phase::Declined: case Phase::TimedOut:
    case Phase::Cancelled: case Phase::Failed:
      return true;
    default:
      return false;
  }
}
