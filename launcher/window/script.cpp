/*
 * Drives the launcher's window from a text of steps by queueing the same SDL events that a mouse
 * and keyboard produce. Launcher::Run parses the text once, then runs at most one step per pass,
 * after drawing. A click or key takes effect when the next pass drains the queue, which happens
 * before the following step, so steps can build on each other. "wait" and "waitfor" hold up the
 * loop, while "waitsignin" returns kWaiting and is called again on later passes. A failed step is
 * reported on stderr and the script moves on.
 */
#include "launcher/window/script.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lang/ascii.h"
#include "launcher/window/launcher.h"

namespace {

// Strips spaces and tabs at both ends; blank text gives an empty string. Once a first character is
// found, the search for the last one cannot fail.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Returns -1 for an unknown word, since 0 may be a valid element. "start" and "update" name the
// same button; what it does depends on StartMode when the click is handled.
int ElementForWord(const std::string& word) {
  static const std::pair<const char*, int> kWords[] = {
      {"minimize", kMinimise},       {"close", kClose},
      {"version", kVersionRow},      {"resolution", kResolutionRow},
      {"display", kDisplayRow},      {"advanced", kAdvancedFold},
      {"quit", kQuitButton},         {"start", kStartButton},
      {"update", kStartButton},      {"repair", kRepairButton},
      {"weblogin", kSignIn},         {"language", kLanguageSelector},
      {"webcancel", kSignInLeft},    {"webpaste", kSignInRight},
      {"warnstay", kWarningStay},    {"warnoriginal", kWarningOriginal},
      {"noticeswitch", kNoticeSwitch}};
  for (const auto& [name, element] : kWords) {
    if (word == name) return element;
  }
  return -1;
}

// Pushes a motion, a press and a release at the centre of a design rectangle.
void ClickAt(Launcher& l, const Rect& r) {
  const Canvas& c = *l.canvas;
  float x = c.PixelX(r.x + r.w / 2), y = c.PixelY(r.y + r.h / 2);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(l.window, &ww, &wh);
  // The canvas works in output pixels, but SDL reports the mouse in window units, and these differ
  // on high-density displays. With an output 2732 wide and a window of 1366, pixel 1000 becomes
  // 500. The test avoids dividing by zero.
  if (c.output_width() > 0 && c.output_height() > 0) {
    x *= static_cast<float>(ww) / c.output_width();
    y *= static_cast<float>(wh) / c.output_height();
  }
  const Uint32 id = SDL_GetWindowID(l.window);
  SDL_Event e{};
  e.motion = {SDL_MOUSEMOTION, 0, id, 0, 0, static_cast<Sint32>(x), static_cast<Sint32>(y), 0, 0};
  SDL_PushEvent(&e);
  // Press and release share one point because HandleEvent drops a click whose release lands on
  // another element. The event is a union, so it is cleared before each reuse.
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    e = {};
    e.button.type = type;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(y);
    SDL_PushEvent(&e);
  }
}

// Knows the four keys that KeyDown acts on, in any letter case. No release is queued, as
// HandleEvent does nothing with one. The argument is not trimmed, so "key: up" fails.
bool PressKey(Launcher& l, const std::string& word) {
  const std::string w = AsciiLower(word);
  const SDL_Keycode key = w == "return" ? SDLK_RETURN : w == "escape" ? SDLK_ESCAPE
                        : w == "up"     ? SDLK_UP     : w == "down"   ? SDLK_DOWN : SDLK_UNKNOWN;
  if (key == SDLK_UNKNOWN) return false;
  SDL_Event e{};
  e.key.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(l.window);
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
  return true;
}

// Reads the renderer's pixels into a PNG at `path`; true when the file was written.
bool CaptureStep(Launcher& l, const std::string& path) {
  if (path.empty()) return false;
  // Draws a fresh frame and reads it before SDL_RenderPresent, because SDL leaves the back buffer
  // undefined after presenting.
  l.Draw(false);
  const Canvas& c = *l.canvas;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.output_width(), c.output_height(), 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  const bool read = SDL_RenderReadPixels(l.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                                         s->pitch) == 0;
  // Saving is skipped when the read failed; the surface is freed and the frame presented either
  // way.
  const bool saved = read && IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  SDL_RenderPresent(l.renderer);
  return saved;
}

// On false, `phase` is left untouched, so a caller must check the result before using it.
bool PhaseForWord(const std::string& word, update::Updater::Phase& phase) {
  using Phase = update::Updater::Phase;
  static const std::pair<const char*, Phase> kPhases[] = {
      {"checking", Phase::Checking},     {"uptodate", Phase::UpToDate},
      {"available", Phase::UpdateAvailable}, {"downloading", Phase::Downloading},
      {"installing", Phase::Installing}, {"verifying", Phase::Verifying},
      {"error", Phase::Failed},          {"offline", Phase::Offline}};
  for (const auto& [name, value] : kPhases) {
    if (word == name) {
      phase = value;
      return true;
    }
  }
  return false;
}

// Blocks until the updater is in the named phase with at least N bytes done ("word[,N]"), or
// about three minutes have passed; the loop neither draws nor handles events meanwhile.
bool WaitFor(Launcher& l, const std::string& argument) {
  if (!l.updater) return false;
  const size_t comma = argument.find(',');
  update::Updater::Phase phase;
  if (!PhaseForWord(AsciiLower(argument.substr(0, comma)), phase)) return false;
  // "downloading,1000000" waits for that phase with a million bytes done. Without a comma, or with
  // no digits after it, the phase alone is enough.
  const unsigned long long at_least =
      comma == std::string::npos ? 0 : std::strtoull(argument.c_str() + comma + 1, nullptr, 10);
  // 3600 polls 50 ms apart make 180 seconds. A phase that comes and goes between two polls is
  // missed, and running out of time also counts as a finished step.
  for (int i = 0; i < 3600; ++i) {
    const update::Updater::State s = l.updater->Get();
    if (s.phase == phase && s.done >= at_least) break;
    SDL_Delay(50);
  }
  // Brings the window's own copy of the state up to date after the blocked time.
  l.RefreshState();
  return true;
}

bool SignInStateForWord(const std::string& word, loopback::Listener::Phase& phase) {
  using Phase = loopback::Listener::Phase;
  static const std::pair<const char*, Phase> kPhases[] = {
      {"waiting", Phase::Waiting},     {"answered", Phase::Answered},
      {"declined", Phase::Declined},   {"timedout", Phase::TimedOut},
      {"cancelled", Phase::Cancelled}, {"failed", Phase::Failed}};
  for (const auto& [name, value] : kPhases) {
    if (word == name) {
      phase = value;
      return true;
    }
  }
  return false;
}

// Whether the sign-in is in the state a "waitsignin" word names: "opening" while the browser's
// opener is followed; a listener phase once the window has reacted to it and no opener is
// followed any more. Waiting for a state passes the loop back (the window keeps drawing and
// answering) until the state comes, for at most three minutes of SDL's clock.
StepOutcome WaitForSignIn(Launcher& l, const std::string& argument) {
  constexpr Uint32 kLongestWait = 180000;
  const std::string word = AsciiLower(argument);
  const bool opening = l.opener.state() == platform::BrowserOpener::State::kRunning;
  loopback::Listener::Phase phase;
  bool reached = false;
  if (word == "opening") {
    reached = opening;
  } else if (SignInStateForWord(word, phase)) {
    // Comparing handled_phase as well holds the script back until the window has reacted, so the
    // next step does not act on a screen from before the change.
    reached = !opening && l.listener.CurrentPhase() == phase && l.handled_phase == phase;
  } else {
    return StepOutcome::kFailed;
  }
  const Uint32 now = SDL_GetTicks();
  // The clock starts on the first pass only. Reaching the state or timing out clears step_waiting,
  // so a later "waitsignin" gets its own three minutes. The unsigned subtraction stays right when
  // SDL's counter wraps: from 4294967000 to 1000 is 1296 ms.
  if (!l.step_waiting) l.step_waiting_since = now;
  l.step_waiting = !reached && now - l.step_waiting_since < kLongestWait;
  if (reached) return StepOutcome::kDone;
  return l.step_waiting ? StepOutcome::kWaiting : StepOutcome::kFailed;
}

// True for a click or key means that its events were queued, not that anything reacted to them.
// Element words are tried first and ignore their argument.
bool RunNamed(Launcher& l, const std::string& name, const std::string& argument) {
  if (const int element = ElementForWord(name); element >= 0) {
    // Earlier steps may have moved things, for example by opening the fold, so the rectangles are
    // recomputed before one is clicked.
    l.Layout();
    ClickAt(l, l.rects[element]);
    return true;
  }
  if (name == "key") return PressKey(l, argument);
  if (name == "wait") {
    // Milliseconds, held between 0 and 10000; text that is not a number waits 0.
    SDL_Delay(static_cast<Uint32>(std::clamp(std::atoi(argument.c_str()), 0, 10000)));
    return true;
  }
  if (name == "check") {
    const int n = std::atoi(argument.c_str());
    if (n < 0 || n > 5) return false;
    l.Layout();
    ClickAt(l, l.rects[kFirstSwitch + n]);
    return true;
  }
  if (name == "option") {
    l.Layout();
    const int n = std::atoi(argument.c_str());
    // Rows exist only while a list is open, so the list has to be opened by an earlier step:
    // "version;option:1" clicks Original.
    if (n < 0 || n >= static_cast<int>(l.list_rows.size())) return false;
    ClickAt(l, l.list_rows[static_cast<size_t>(n)]);
    return true;
  }
  if (name == "capture") return CaptureStep(l, argument);
  if (name == "waitfor") return WaitFor(l, argument);
  return false;
}

}  // namespace

std::vector<std::string> ParseScript(const std::string& text) {
  std::vector<std::string> steps;
  size_t start = 0;
  // The <= lets the last piece through when no semicolon follows it; start then becomes size + 1
  // and ends the loop. "start; ;key:up" gives two steps, as blank pieces are dropped.
  while (start <= text.size()) {
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string piece = Trim(text.substr(start, end - start));
    if (!piece.empty()) steps.push_back(piece);
    start = end + 1;
  }
  return steps;
}

StepOutcome RunScriptStep(Launcher& launcher, const std::string& step) {
  // Splits at the first colon only, so a capture path may contain more of them. It cannot contain
  // a semicolon, which ParseScript has already split on.
  const size_t colon = step.find(':');
  const std::string name = AsciiLower(step.substr(0, colon));
  const std::string argument = colon == std::string::npos ? "" : step.substr(colon + 1);
  StepOutcome outcome = StepOutcome::kFailed;
  // Without a canvas no step can run, and the outcome stays kFailed. "waitsignin" is handled apart
  // from RunNamed because a bool cannot express kWaiting.
  if (launcher.canvas && name == "waitsignin") {
    outcome = WaitForSignIn(launcher, argument);
  } else if (launcher.canvas && RunNamed(launcher, name, argument)) {
    outcome = StepOutcome::kDone;
  }
  if (outcome == StepOutcome::kFailed) {
    std::fprintf(stderr, "launcher: the script's step '%s' failed\n", step.c_str());
  }
  return outcome;
}
