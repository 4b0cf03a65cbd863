#include "launcher/startup.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <exception>

#include "lang/lang.h"
#include "launcher/app_bundle.h"
#include "launcher/arguments.h"
#include "launcher/environment.h"
#include "launcher/folders.h"
#include "launcher/game_start.h"
#include "launcher/headless.h"
#include "launcher/launch_settings.h"
#include "launcher/log.h"
#include "launcher/platform/video_driver.h"
#include "launcher/window/art.h"
#include "launcher/window/capture.h"
#include "launcher/window/window_setup.h"

namespace {

// Shuts SDL down when the run leaves the start-up, whichever way it leaves.
struct SdlGuard {
  ~SdlGuard() { SDL_Quit(); }
};

bool Interactive(const CommandLine& cl) {
  return cl.capture.empty() && !cl.dry_run && !cl.start;
}

// Where no display answers, SDL falls back to a driver that draws into memory: a window there
// would wait forever with nothing on screen. Such a driver is kept only when SDL_VIDEODRIVER
// names it (the tests' and scripts' way of running without a display). Empty when the driver
// shows its windows.
std::string InvisibleDriverReason() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return "no video driver";
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && asked[0] != '\0') return "";
  return "no display could be reached, and SDL's \"" + std::string(name) +
         "\" driver shows nothing (set DISPLAY, or SDL_VIDEODRIVER=" + std::string(name) +
         " to run without a display)";
}

// The desktop size from SDL's video subsystem, replaced by --desktop when given. False when
// the display cannot start in a run that needs it (the window); the failure is logged.
bool LearnDesktop(const CommandLine& cl, Launcher& launcher) {
  const bool interactive = Interactive(cl);
  // A capture, a dry run or a start only asks the display its size: where there is no display
  // session at all, asking would only make SDL's probes complain, and the default size serves.
  const bool ask = interactive || (cl.desktop.width == 0 && platform::HasDisplaySession());
  if (ask) {
    platform::ChooseVideoDriver();
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      SDL_DisplayMode mode{};
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) launcher.desktop = {mode.w, mode.h};
      if (interactive) reason = InvisibleDriverReason();
    } else if (interactive) {
      reason = SDL_GetError();
    }
    if (!reason.empty()) {
      ReportStartupFailure(Lang::Get("launcher.Launcher.could_not_start_the_display",
                                     "Could not start the display (SDL)."),
                           reason);
      return false;
    }
    // Without a display a dry run or a start goes on with the default desktop size.
  }
  if (cl.desktop.width != 0) launcher.desktop = cl.desktop;
  return true;
}

// One line: every variable as NAME=value followed by a space, then the command words.
int DryRun(const Launcher& launcher) {
  const LaunchSettings settings = MakeLaunchSettings(launcher.choices, launcher.desktop);
  for (const auto& [name, value] : settings.environment) {
    std::printf("%s=%s ", name.c_str(), value.c_str());
  }
  for (size_t i = 0; i < settings.command.size(); ++i) {
    std::printf("%s%s", settings.command[i].c_str(), i + 1 < settings.command.size() ? " " : "\n");
  }
  return 0;
}

int Start(const Launcher& launcher) {
  std::string message;
  const bool may_start = PrepareToStart(launcher.choices, message);
  SDL_Quit();  // the game gets the display to itself
  if (may_start) message = StartGame(MakeLaunchSettings(launcher.choices, launcher.desktop));
  std::fprintf(stderr, "launcher: %s\n", message.c_str());
  return 1;
}

// Inside a game package the window owns the update service. The capture waits for one check to
// end so the picture shows it; the window starts its check once its first frame is up
// (Launcher::Run), since that frame shows "Checking" from the updater's state alone.
void StartUpdater(const CommandLine& cl, Launcher& launcher) {
  if (!InPackage()) return;
  const update::Config config = update::LoadConfig(PackageRoot());
  for (const std::string& line : config.notices) LogLine(line);
  launcher.AttachUpdater(std::make_unique<update::Updater>(config));
  if (!cl.capture.empty()) launcher.updater->RunAndWait(&update::Updater::Check);
}

// The window and the capture: the font engine, the image loaders, the update service and the
// three pictures.
int RunWindowOrCapture(const CommandLine& cl, Launcher& launcher) {
  if (TTF_Init() != 0) {
    ReportStartupFailure(Lang::Get("launcher.Launcher.could_not_start_the_font",
                                   "Could not start the font engine."),
                         SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  // The pictures are decoded, and the background scaled for the first frame, while SDL opens
  // the window (or the capture its renderer).
  const Size first_output =
      cl.capture.empty() ? WindowSizeFor(launcher.desktop) : Size{cl.size.width, cl.size.height};
  launcher.art.Start(FindBackground(launcher.choices.background), FindLogo(), FindIcon(),
                     first_output);
  StartUpdater(cl, launcher);
  const int status = cl.capture.empty()
                         ? launcher.Run(cl.script)
                         : CaptureScreen(launcher, cl.capture, cl.size.width, cl.size.height, cl.hover);
  launcher.FinishArt();  // a window that failed to open never took the pictures
  launcher.updater.reset();  // stops and joins a running job while SDL is still up
  IMG_Quit();
  TTF_Quit();
  return status;
}

int RunMode(const CommandLine& cl, Launcher& launcher) {
  if (cl.dry_run) return DryRun(launcher);
  if (cl.start) return Start(launcher);
  return RunWindowOrCapture(cl, launcher);
}

}  // namespace

// UMBRAVEL_LANG when it names a language, else the saved choice, else the system's language.
std::string StartupLanguage(const LaunchChoices& choices) {
  std::string code = Lang::Normalize(EnvValue("UMBRAVEL_LANG"));
  if (code.empty()) code = choices.language;
  if (code.empty()) code = Lang::OsDefault();
  return code;
}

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
  UseAppBundle();
  OpenLauncherLog();
  LogLine("start: folder " + EnvValue("UMBRAVEL_PACKAGE_ROOT"));
  std::set_terminate(OnTerminate);

  CommandLine cl;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!ParseCommandLine(args, cl)) {
    std::fputs(UsageText().c_str(), stderr);
    return 2;
  }
  if (cl.update || cl.repair) return Headless(cl.repair);

  Launcher launcher;
  ReadChoices(launcher.choices);
  LoadLanguage(launcher, StartupLanguage(launcher.choices));
  if (Interactive(cl)) SDL_SetHint("SDL_VIDEO_ALLOW_SCREENSAVER", "1");
  SdlGuard sdl;
  if (!LearnDesktop(cl, launcher)) return 1;
  ApplyCommandLine(cl, launcher);
  SnapResolution(launcher.choices, launcher.desktop);
  launcher.started_in_original = launcher.choices.edition == kOriginal;
  return RunMode(cl, launcher);
}
