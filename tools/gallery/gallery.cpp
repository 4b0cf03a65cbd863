// umbravel-gallery: every state of the launcher's screen in every language, drawn off-screen
// into PNG files with an HTML page that shows them side by side, so translators and designers
// see each text where it stands. Texts that had to be cut to fit are reported (the window's
// UMBRAVEL_TEXT_OVERFLOW report); in a real language that is a fault of the translation, and
// the tool then exits with status 1. Runs on its only thread.
//
//   umbravel-gallery --out DIR --translations DIR [--art DIR]

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/update/format.h"
#include "launcher/window/art.h"
#include "launcher/window/launcher.h"
#include "launcher/window/window_setup.h"

namespace {

namespace fs = std::filesystem;
using Phase = update::Updater::Phase;
using State = update::Updater::State;

struct Options {
  std::string out, translations, art;
};

// One state of the screen: a name for its file and how to put the launcher into it.
struct Scene {
  std::string name;
  std::function<void(Launcher&)> set;
};

State Given(Phase phase) {
  State s;
  s.phase = phase;
  s.installed = 3;
  s.latest = 4;
  s.labels = {{2, "1.1 Ember Road"}, {3, "1.2 Silent Bells"}, {4, "1.3 Winter"}};
  s.notes = {{4, "Snow on the town map."}, {3, "Quests arrive; the old bell is gone."}};
  s.can_repair = true;
  return s;
}

void WithUpdate(Launcher& l, const State& s) { l.state = s; }

// The status the update service publishes while downloading, in the current language.
State Downloading() {
  State s = Given(Phase::Downloading);
  const std::string part =
      FormatText(Lang::TFmt("launcher.Updater.part_of", "part %s of %s"), "2", "3");
  s.status = FormatText(Lang::TFmt("launcher.Updater.downloading", "Downloading %s"), part);
  s.item = "patch-4.zip";
  s.done = 23 << 20;
  s.total = 64 << 20;
  s.rate = 5.5 * (1 << 20);
  s.seconds_left = 75;
  s.download_bytes = 64 << 20;
  return s;
}

// The status a repair publishes while it checks the installed files, in the current language.
State Verifying() {
  State s = Given(Phase::Verifying);
  s.installed = 4;
  s.repairing = true;
  s.status = FormatText(Lang::TFmt("launcher.Updater.checking_files", "Checking %s files"),
                        update::FormatCount(412));
  s.item = "game/Data/Map/town.map";
  s.done = 310ull << 20;
  s.total = 1200ull << 20;
  s.rate = 120.0 * (1 << 20);
  s.seconds_left = 8;
  return s;
}

std::vector<Scene> Scenes() {
  std::vector<Scene> scenes = {
      {"default", [](Launcher&) {}},
      {"list-version", [](Launcher& l) { l.open_list = kVersionList; }},
      {"list-resolution", [](Launcher& l) { l.open_list = kResolutionList; }},
      {"list-display", [](Launcher& l) { l.open_list = kDisplayList; }},
      {"list-language", [](Launcher& l) { l.open_list = kLanguageList; }},
      {"advanced", [](Launcher& l) { l.choices.advanced = true; }},
      {"warning", [](Launcher& l) { l.warning_shown = true; }},
      {"notice",
       [](Launcher& l) {
         l.choices.edition = kOriginal;
         l.started_in_original = true;
       }},
      {"update-checking", [](Launcher& l) { WithUpdate(l, Given(Phase::Checking)); }},
      {"update-available",
       [](Launcher& l) {
         State s = Given(Phase::UpdateAvailable);
         s.installed = 0;
         s.download_bytes = 3ull << 30;
         s.full_install = true;
         WithUpdate(l, s);
       }},
      {"update-downloading", [](Launcher& l) { WithUpdate(l, Downloading()); }},
      {"update-installing",
       [](Launcher& l) {
         State s = Given(Phase::Installing);
         s.fraction = 0.4;
         s.files_done = 120;
         s.files_total = 412;
         s.seconds_left = 20;
         WithUpdate(l, s);
       }},
      {"update-verifying", [](Launcher& l) { WithUpdate(l, Verifying()); }},
      {"update-repairing",
       [](Launcher& l) {
         State s = Downloading();
         s.repairing = true;
         WithUpdate(l, s);
       }},
      {"update-complete",
       [](Launcher& l) {
         State s = Given(Phase::UpToDate);
         s.installed = 4;
         s.just_updated = true;
         s.download_bytes = 64 << 20;
         WithUpdate(l, s);
       }},
      {"update-uptodate",
       [](Launcher& l) {
         State s = Given(Phase::UpToDate);
         s.installed = 4;
         WithUpdate(l, s);
       }},
      {"update-failed",
       [](Launcher& l) {
         State s = Given(Phase::Failed);
         s.failure = update::Message::Get("launcher.Updater.the_update_server_is_missing",
                                          "The update server is missing a file (HTTP 404)");
         WithUpdate(l, s);
       }},
      {"update-offline",
       [](Launcher& l) {
         State s = Given(Phase::Offline);
         s.failure = update::Message::Get("launcher.Updater.cannot_reach_the_update_server",
                                          "Cannot reach the update server");
         WithUpdate(l, s);
       }},
      {"signin-paste", [](Launcher& l) { l.paste_mode = true; }},
      {"signin-key-ready",
       [](Launcher& l) {
         l.request = {"player_one", "k3y-0123456789", 1765700000};
         l.signin_status = FormatText(Lang::TFmt("launcher.Launcher.signed_in_as_with_the",
                                                 "Signed in as %s with the website"),
                                      l.request.account);
       }},
  };
  // The listener's phases, from a real listener on loopback: waiting, then cancelled (the two
  // half buttons), with each message the window shows for an ended wait.
  scenes.push_back({"signin-waiting", [](Launcher& l) {
                      std::string error;
                      l.listener.Start(180, nullptr, error);
                      l.FollowListener();
                    }});
  struct Ended {
    const char* name;
    const char* key;
    const char* english;
  };
  static const Ended ended[] = {
      {"signin-cancelled", "launcher.Launcher.website_sign_in_cancelled_try",
       "Website sign-in cancelled: try again or paste a key"},
      {"signin-declined", "launcher.Launcher.sign_in_was_declined_in",
       "Sign-in was declined in the browser"},
      {"signin-timed-out", "launcher.Launcher.no_answer_from_the_browser",
       "No answer from the browser in 3 minutes: try again or paste a key"},
      {"signin-failed", "launcher.Launcher.website_sign_in_failed_try",
       "Website sign-in failed: try again or paste a key"},
  };
  for (const Ended& e : ended) {
    scenes.push_back({e.name, [&e](Launcher& l) {
                        std::string error;
                        l.listener.Start(180, nullptr, error);
                        l.listener.Cancel();  // the two half buttons of an ended wait
                        l.FollowListener();
                        l.signin_status = Lang::Get(e.key, e.english);
                      }});
  }
  return scenes;
}

// Collects what FitText reports on standard error while `draw` runs.
std::vector<std::string> Unfit(const std::function<void()>& draw) {
  std::fflush(stderr);
  char path[] = "/tmp/umbravel-gallery-XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(2);
  dup2(file, 2);
  draw();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::vector<std::string> lines;  // each text once, though two frames are drawn
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("UNFIT ", 0) == 0 && std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
    }
  }
  std::remove(path);
  return lines;
}

// Draws one scene at 1366 x 768 into `png`; returns the texts that did not fit.
std::vector<std::string> Capture(const Options& o, const Scene& scene, const std::string& png) {
  Launcher l;
  l.desktop = {1920, 1080};
  if (!o.art.empty()) {
    LoadImage(l.background, o.art + "/bg.jpg");
    LoadImage(l.logo, o.art + "/umbravel_logo.png");
    LoadImage(l.emblem, o.art + "/icon.png");
  }
  update::Config config;
  config.root = o.out + "/no-game";  // never exists: the updater runs no job
  l.updater = std::make_unique<update::Updater>(config);
  l.ticks = [] { return Uint32{700}; };
  scene.set(l);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1366, 768, 32, SDL_PIXELFORMAT_ARGB8888);
  l.renderer = SDL_CreateSoftwareRenderer(surface);
  l.canvas = std::make_unique<Canvas>(l.renderer, 1366, 768);
  LoadFonts(*l.canvas);
  const std::vector<std::string> unfit = Unfit([&] {
    l.Draw(false);  // lays out and places the Repair link,
    l.Draw(false);  // which the second frame then knows
  });
  IMG_SavePNG(surface, png.c_str());
  l.listener.Cancel();
  CloseWindow(l);
  SDL_FreeSurface(surface);
  return unfit;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--out") o.out = argv[i + 1];
    else if (name == "--translations") o.translations = argv[i + 1];
    else if (name == "--art") o.art = argv[i + 1];
    else return false;
  }
  return argc % 2 == 1 && !o.out.empty() && !o.translations.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr, "usage: umbravel-gallery --out DIR --translations DIR [--art DIR]\n");
    return 2;
  }
  setenv("UMBRAVEL_TEXT_OVERFLOW", "1", 1);
  if (!o.art.empty()) setenv("UMBRAVEL_LAUNCHER_ART", o.art.c_str(), 1);
  fs::create_directories(o.out);
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "umbravel-gallery: the font engine did not start: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);

  const std::vector<Scene> scenes = Scenes();
  std::ostringstream html;
  html << "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Umbravel launcher gallery</title>\n"
          "<style>body{background:#111;color:#ddd;font:14px sans-serif}img{width:683px;"
          "border:1px solid #444}figure{display:inline-block;margin:8px}.unfit{color:#f66}"
          "</style>\n<h1>Every screen in every language</h1>\n";
  int cut_in_real_languages = 0;
  for (const Lang::Language& language : Lang::PickerLanguages(true)) {
    const std::string code = language.code;
    Lang::SetCurrent(code);
    Lang::Load(o.translations, Lang::Current());
    const bool test_language = code.rfind("xx", 0) == 0;
    html << "<h2 id=\"" << code << "\">" << Escape(code) << "</h2>\n";
    for (const Scene& scene : scenes) {
      const std::string file = code + "-" + scene.name + ".png";
      const std::vector<std::string> unfit = Capture(o, scene, o.out + "/" + file);
      html << "<figure><img src=\"" << file << "\" loading=\"lazy\"><figcaption>"
           << Escape(scene.name);
      for (const std::string& line : unfit) html << "<div class=\"unfit\">" << Escape(line) << "</div>";
      html << "</figcaption></figure>\n";
      if (!test_language) cut_in_real_languages += static_cast<int>(unfit.size());
      for (const std::string& line : unfit) {
        std::printf("%s %s: %s\n", test_language ? "note" : "CUT", scene.name.c_str(), line.c_str());
      }
    }
  }
  std::ofstream(o.out + "/index.html") << html.str();
  std::printf("gallery: %zu screens per language in %s/index.html; %d texts cut in real languages\n",
              scenes.size(), o.out.c_str(), cut_in_real_languages);
  IMG_Quit();
  TTF_Quit();
  return cut_in_real_languages == 0 ? 0 : 1;
}
