#include "launcher/startup.h"

#include <SDL.h>

#include <cstdio>
#include <exception>

#include "launcher/arguments.h"
#include "launcher/environment.h"
#include "launcher/log.h"

namespace {

// Shuts SDL down when the run leaves the start-up, whichever way it leaves.
struct SdlGuard {
  ~SdlGuard() { SDL_Quit(); }
};

bool Interactive(const CommandLine& cl) {
  return cl.capture.empty() && !cl.dry_run && !cl.start;
}

// The desktop size from SDL's video subsystem, replaced by --desktop when given. False when
// the display cannot start in a run that needs it (the window); the failure is logged.
bool LearnDesktop(const CommandLine& cl, Launcher& launcher) {
  const bool interactive = Interactive(cl);
  if (interactive || cl.desktop.width == 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      SDL_DisplayMode mode{};
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) launcher.desktop = {mode.w, mode.h};
    } else if (interactive) {
      ReportStartupFailure("Could not start the display (SDL).", SDL_GetError());
      return false;
    }
    // Without a display a dry run or a start goes on with the default desktop size.
  }
  if (cl.desktop.width != 0) launcher.desktop = cl.desktop;
  return true;
}

int NotAvailable(const char* mode) {
  LogLine(std::string(mode) + " is not available in this build");
  return 1;
}

int RunMode(const CommandLine& cl, Launcher&) {
  if (cl.dry_run) return NotAvailable("--dry-run");
  if (cl.start) return NotAvailable("--start");
  if (!cl.capture.empty()) return NotAvailable("--capture");
  return NotAvailable("the launcher window");
}

}  // namespace

void ApplyCommandLine(const CommandLine& cl, Launcher& launcher) {
  LaunchChoices& c = launcher.choices;
  if (cl.version == "original") c.edition = kOriginal;
  if (cl.version == "emberwake") c.edition = kEmberwake;
  if (cl.display == "windowed") c.display_mode = kWindowed;
  if (cl.display == "borderless") c.display_mode = kBorderless;
  if (cl.display == "fullscreen") c.display_mode = kFullscreen;
  if (cl.res.width != 0) c.Resolution() = cl.res;
  if (cl.advanced) c.advanced = true;
  if (cl.open == "version") launcher.open_list = kVersionList;
  if (cl.open == "resolution") launcher.open_list = kResolutionList;
  if (cl.open == "display") launcher.open_list = kDisplayList;
  if (cl.open == "language") launcher.open_list = kLanguageList;
  if (cl.open == "warning" && c.edition == kEmberwake) launcher.warning_shown = true;
}

int LauncherMain(int argc, char** argv) {
  KeepArguments(argc, argv);
  OpenLauncherLog();
  LogLine("start: folder " + EnvValue("UMBRAVEL_PACKAGE_ROOT"));
  std::set_terminate(OnTerminate);

  CommandLine cl;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!ParseCommandLine(args, cl)) {
    std::fputs(UsageText().c_str(), stderr);
    return 2;
  }
  if (cl.update || cl.repair) return NotAvailable(cl.repair ? "--repair" : "--update");

  Launcher launcher;
  ReadChoices(launcher.choices);
  if (Interactive(cl)) SDL_SetHint("SDL_VIDEO_ALLOW_SCREENSAVER", "1");
  SdlGuard sdl;
  if (!LearnDesktop(cl, launcher)) return 1;
  ApplyCommandLine(cl, launcher);
  launcher.started_in_original = launcher.choices.edition == kOriginal;
  return RunMode(cl, launcher);
}
