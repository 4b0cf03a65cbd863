// Launcher::Run: the window's event loop. It blocks in SDL's wait while nothing runs, turns
// mouse and keyboard input into actions on the screen state, saves the choices, and ends the
// window for Quit or for Start Game (the game then replaces this process). Main thread.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>

#include "lang/lang.h"
#include "launcher/app_bundle.h"
#include "launcher/environment.h"
#include "launcher/folders.h"
#include "launcher/game_start.h"
#include "launcher/launch_settings.h"
#include "launcher/log.h"
#include "launcher/window/art.h"
#include "launcher/window/launcher.h"
#include "launcher/window/script.h"
#include "launcher/window/window_setup.h"

namespace {

enum class Outcome { kRunning, kQuit, kStart };

// Not fatal: only the choices of this run are lost. The log says so once, not at every click.
void Save(Launcher& l) {
  std::string error;
  if (SaveChoices(l.choices, error) || l.unsaved_logged) return;
  LogLine("choices: not saved (" + error + ")");
  l.unsaved_logged = true;
}

SDL_FPoint DesignPoint(const Launcher& l, int x, int y) {
  int w = 0, h = 0;
  SDL_GetWindowSize(l.window, &w, &h);
  return l.canvas->DesignPoint(static_cast<float>(x), static_cast<float>(y), w, h);
}

void UpdateHover(Launcher& l, int x, int y) {
  const SDL_FPoint p = DesignPoint(l, x, y);
  l.hover = l.HitTest(p.x, p.y, l.hover_item);
}

void ToggleList(Launcher& l, OpenList list) { l.open_list = l.open_list == list ? kNoList : list; }

bool* SwitchField(LaunchChoices& c, int n) {
  bool* fields[6] = {&c.world_art,       &c.weather,      &c.smooth_camera,
                     &c.sharp_interface, &c.color_lights, &c.soft_shadows};
  return fields[n];
}

// What the Start button does: update actions, or the game's start when it is ready.
Outcome StartIfReady(Launcher& l) {
  l.RefreshState();
  return l.PrimaryAction() ? Outcome::kStart : Outcome::kRunning;
}

// The sign-in buttons; true when a usable key is now held.
bool SignInClick(Launcher& l, Hit hit) {
  using Phase = loopback::Listener::Phase;
  if (hit == kHitPasteKey) {
    l.listener.Cancel();
    l.handled_phase = l.listener.CurrentPhase();  // not reported as a cancellation
    l.paste_mode = true;
    return l.PasteKeyFlow();
  }
  if (l.listener.CurrentPhase() == Phase::Waiting) {
    l.listener.Cancel();  // the next pass reports it
    return false;
  }
  return l.paste_mode ? l.PasteKeyFlow() : l.StartBrowserLogin();
}

// Performs a completed click on `hit`.
Outcome Click(Launcher& l, Hit hit, int item) {
  if (hit == kHitListRow) {
    if (item != l.pressed_item) return Outcome::kRunning;
    const OpenList list = l.open_list;
    l.open_list = kNoList;
    l.Choose(list, item);
    Save(l);
    return Outcome::kRunning;
  }
  const OpenList was_open = l.open_list;
  l.open_list = kNoList;
  switch (hit) {
    case kHitVersion: case kHitResolution: case kHitDisplay:
      l.open_list = was_open;
      ToggleList(l, static_cast<OpenList>(hit - kHitVersion));
      break;
    case kHitLanguage:
      l.open_list = was_open;
      ToggleList(l, kLanguageList);
      break;
    case kHitFold: l.choices.advanced = !l.choices.advanced; break;
    case kHitStart:
      return StartIfReady(l);
    case kHitSignIn:
    case kHitPasteKey:
      if (!SignInClick(l, hit)) break;
      l.RefreshState();
      return l.StartAfterSignIn() ? Outcome::kStart : Outcome::kRunning;
      break;
    case kHitRepair:
      if (l.RepairOffered()) l.updater->Repair();
      break;
    case kHitQuit: case kHitClose: return Outcome::kQuit;
    case kHitMinimise:
      SDL_MinimizeWindow(l.window);
      return Outcome::kRunning;
    case kHitStay:
      l.warning_shown = false;
      l.message.clear();
      break;
    case kHitUseOriginal:
      l.warning_shown = false;
      l.choices.edition = kOriginal;
      l.message.clear();
      break;
    case kHitNoticeSwitch:
      if (l.choices.edition == kOriginal) l.left_original = true;
      l.choices.edition = kEmberwake;
      l.message.clear();
      break;
    default:
      if (hit >= kHitFirstSwitch && hit < kHitFirstSwitch + 6) {
        bool* flag = SwitchField(l.choices, hit - kHitFirstSwitch);
        *flag = !*flag;
      }
      break;
  }
  Save(l);
  return Outcome::kRunning;
}

void MoveInList(Launcher& l, int step) {
  const int rows = static_cast<int>(l.OptionLabels(l.open_list).size());
  if (rows == 0) return;
  const int from = l.hover == kHitListRow && l.hover_item >= 0 ? l.hover_item
                                                               : l.CurrentIndex(l.open_list);
  l.hover = kHitListRow;
  l.hover_item = std::clamp(from + step, 0, rows - 1);
}

Outcome KeyDown(Launcher& l, SDL_Keycode key) {
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    if (l.warning_shown) return Click(l, kHitStay, -1);
    if (l.open_list != kNoList) {
      if (l.hover == kHitListRow && l.hover_item >= 0) l.Choose(l.open_list, l.hover_item);
      l.open_list = kNoList;
      Save(l);
      return Outcome::kRunning;
    }
    return StartIfReady(l);
  }
  if (key == SDLK_ESCAPE) {
    if (l.warning_shown) return Click(l, kHitStay, -1);
    if (l.open_list != kNoList) {
      l.open_list = kNoList;
      return Outcome::kRunning;
    }
    return Outcome::kQuit;
  }
  if ((key == SDLK_DOWN || key == SDLK_UP) && l.open_list != kNoList && !l.warning_shown) {
    MoveInList(l, key == SDLK_DOWN ? 1 : -1);
  }
  return Outcome::kRunning;
}

Outcome HandleEvent(Launcher& l, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return Outcome::kQuit;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) RebuildCanvas(l);
      return Outcome::kRunning;
    case SDL_RENDER_TARGETS_RESET:  // the renderer lost what it had drawn into textures
    case SDL_RENDER_DEVICE_RESET:
      if (l.canvas) l.canvas->ForgetLayers();
      return Outcome::kRunning;
    case SDL_MOUSEMOTION:
      UpdateHover(l, e.motion.x, e.motion.y);
      return Outcome::kRunning;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return Outcome::kRunning;
      UpdateHover(l, e.button.x, e.button.y);
      l.pressed = l.hover;
      l.pressed_item = l.hover_item;
      l.pressing = true;
      return Outcome::kRunning;
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT || !l.pressing) return Outcome::kRunning;
      UpdateHover(l, e.button.x, e.button.y);
      l.pressing = false;
      if (l.hover != l.pressed) return Outcome::kRunning;
      const Outcome outcome = Click(l, l.hover, l.hover_item);
      if (outcome == Outcome::kRunning) UpdateHover(l, e.button.x, e.button.y);
      return outcome;
    }
    case SDL_KEYDOWN: return KeyDown(l, e.key.keysym.sym);
    default: return Outcome::kRunning;
  }
}

// Saves the choices and takes the window down, in the order the resources were made. A running
// update job is asked to stop and waited for: it stops between safe points, so the game folder
// is left whole (a staged install is undone or finished by the next start's recovery).
void EndWindow(Launcher& l) {
  Save(l);
  l.listener.Cancel();
  if (l.window) SDL_SetWindowHitTest(l.window, nullptr, nullptr);
  if (l.updater) l.updater->Cancel();
  if (l.window) SDL_HideWindow(l.window);
  l.updater.reset();
  CloseWindow(l);
}

// An update may have installed a newer copy of the whole app: once per run, when the update has
// ended and nothing is being written, the process is replaced by it (same arguments). Returns
// when there is none or it could not start.
void HandOverAfterUpdate(Launcher& l) {
  if (!l.updater || l.handed_over || !l.state.just_updated ||
      l.state.phase != update::Updater::Phase::UpToDate || l.updater->Busy()) {
    return;
  }
  l.handed_over = true;
  HandOverToNewerApp(EnvValue("UMBRAVEL_PACKAGE_ROOT"));
}

// The loop blocks in SDL's wait only while nothing moves on screen and no opener is followed.
bool Animating(const Launcher& l) {
  if (l.listener.CurrentPhase() == loopback::Listener::Phase::Waiting) return true;
  if (l.opener.state() == platform::BrowserOpener::State::kRunning) return true;
  return l.updater && (l.updater->Busy() || l.state.phase == update::Updater::Phase::Checking);
}

int StartAfterWindow(Launcher& l) {
  LaunchSettings settings = MakeLaunchSettings(l.choices, l.desktop);
  if (WebLogin::IsUsable(l.request)) {
    settings.extra_environment = {{"UMBRAVEL_WEB_ACCOUNT", l.request.account},
                                  {"UMBRAVEL_WEB_KEY", l.request.key},
                                  {"UMBRAVEL_WEB_KEY_TIME", std::to_string(l.request.key_time)}};
  }
  IMG_Quit();
  TTF_Quit();
  SDL_Quit();
  const std::string message = StartGame(settings);
  std::fprintf(stderr, "launcher: %s\n", message.c_str());
  return 1;
}

}  // namespace

void LoadLanguage(Launcher& launcher, const std::string& code) {
  launcher.choices.language = code;
  Lang::SetCurrent(code);
  // The game's translations first: updates keep them in step with the game. A language the game
  // has no file for (an app bundle's game folder before its first install has none at all) comes
  // from the launcher's own folder, where the bundle keeps the translations it ships.
  if (!Lang::Load(GameDataFolder() + "/Data/Lang", Lang::Current())) {
    Lang::Load(ArtFolder() + "/Lang", Lang::Current());
  }
}

void Launcher::Choose(OpenList list, int index) {
  if (list == kVersionList) {
    if (index == 1 && choices.edition == kEmberwake) {
      warning_shown = true;
    } else {
      if (index == 0 && choices.edition == kOriginal) left_original = true;
      choices.edition = index == 1 ? kOriginal : kEmberwake;
    }
  } else if (list == kResolutionList) {
    const std::vector<Size> offered = OfferedResolutions(choices, desktop);
    if (index >= 0 && index < static_cast<int>(offered.size())) {
      choices.Resolution() = offered[static_cast<size_t>(index)];
    }
  } else if (list == kDisplayList) {
    choices.display_mode = std::clamp(index, 0, 2);
  } else if (list == kLanguageList) {
    const auto languages = Lang::PickerLanguages(TestLanguagesOffered());
    if (index >= 0 && index < static_cast<int>(languages.size())) {
      LoadLanguage(*this, languages[static_cast<size_t>(index)].code);
    }
  }
  message.clear();
}

void Launcher::RefreshState() {
  if (updater) state = updater->Get();
}

StartModeCode Launcher::StartMode() const {
  if (!updater) return kPlay;
  using Phase = update::Updater::Phase;
  switch (state.phase) {
    case Phase::Checking: case Phase::Installing: return kDisabled;
    case Phase::UpdateAvailable: return kUpdate;
    case Phase::Downloading: case Phase::Verifying: return kPause;
    case Phase::Failed: return kRetry;
    default: return updater->Busy() ? kDisabled : kPlay;
  }
}

bool Launcher::PrimaryAction() {
  start_when_ready = false;  // the player's own press (Stop, Pause, Update) decides now
  switch (StartMode()) {
    case kUpdate: updater->Update(); return false;
    case kPause: updater->Cancel(); return false;  // Pause while downloading, Stop while checking
    case kRetry:
      // Retry what failed: the repair, else the update while one is due, else the check.
      if (state.repairing) {
        updater->Repair();
      } else if (state.installed < state.latest) {
        updater->Update();
      } else {
        updater->Check();
      }
      return false;
    case kDisabled: return false;
    default: break;
  }
  return PrepareToStart(choices, message);
}

bool Launcher::StartAfterSignIn() {
  const StartModeCode mode = StartMode();
  // As Start, but Start would stop the running check or pause the download.
  if (mode == kDisabled || mode == kPause) {
    start_when_ready = true;
    return false;
  }
  return PrimaryAction();
}

bool Launcher::StartWhenReady() {
  if (!start_when_ready) return false;
  switch (StartMode()) {
    case kDisabled:
    case kPause: return false;  // still checking or downloading
    case kPlay: start_when_ready = false; return PrimaryAction();
    default: start_when_ready = false; return false;  // the button now says what comes first
  }
}

int Launcher::Run(const std::string& script_text) {
  script = ParseScript(script_text);
  next_step = 0;
  if (!OpenWindow(*this)) return 1;
  ShowWindow(*this, [this] { Draw(true); });
  // The check's thread, its TLS start and its transfer would only compete with the first frame.
  if (updater) updater->Check();
  Outcome outcome = Outcome::kRunning;
  while (outcome == Outcome::kRunning) {
    FollowOpener();
    if (FollowListener()) {
      outcome = Outcome::kStart;  // a sign-in arrived and the game can start
      break;
    }
    RefreshState();
    const bool step_pending = next_step < script.size();
    const bool busy = Animating(*this);
    SDL_Event event;
    const int got = step_pending ? SDL_WaitEventTimeout(&event, 30)
                    : busy       ? SDL_WaitEventTimeout(&event, 33)
                                 : SDL_WaitEvent(&event);
    if (!step_pending && !busy && got == 0) {
      outcome = Outcome::kQuit;  // the wait itself failed: end as Quit
      break;
    }
    if (got) {
      outcome = HandleEvent(*this, event);
      while (outcome == Outcome::kRunning && SDL_PollEvent(&event)) outcome = HandleEvent(*this, event);
    }
    if (outcome != Outcome::kRunning) break;
    RefreshState();
    HandOverAfterUpdate(*this);
    if (StartWhenReady()) {
      outcome = Outcome::kStart;
      break;
    }
    Draw(true);
    if (step_pending && RunScriptStep(*this, script[next_step]) != StepOutcome::kWaiting) {
      ++next_step;
    }
  }
  EndWindow(*this);
  return outcome == Outcome::kStart ? StartAfterWindow(*this) : 0;
}
