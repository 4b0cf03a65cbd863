// The macOS app bundle as text: where a bundled launcher finds the game, the play script, its
// art and the updater's configuration, the variables that publish those places, the per-user
// game folder beside it, and the newer copy of the whole app that an update may install there.
// Pure path logic plus small file reads and one copy; no process state. Called on the main
// thread at start-up (app_bundle.h) and from the window after an update.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace update {

// Where everything lies for a launcher running from X.app/Contents/MacOS/<executable>, with B
// the bundle's "Contents" folder and H the home folder. Filled together or not at all.
struct AppLayout {
  std::string contents;      // B
  std::string game_folder;   // H/Library/Application Support/Umbravel Emberwake
  std::string play_script;   // B/Resources/play.sh
  std::string game_binary;   // B/MacOS/Umbravel
  std::string launcher_art;  // B/Resources/launcher
  std::string update_ini;    // B/Resources/update.ini
};

// True and `layout` filled when `exe` (an absolute path, normalised here as text without
// touching the disk) is an executable directly inside a bundle's Contents/MacOS folder, the
// bundle's name ending in ".app" (case matters). False for an empty `exe` or `home`.
bool AppLayoutFor(const std::string& exe, const std::string& home, AppLayout& layout);

// The variables a bundle publishes, in this order: UMBRAVEL_PACKAGE_ROOT (the game folder),
// UMBRAVEL_PLAY_SCRIPT, UMBRAVEL_GAME_BINARY, UMBRAVEL_LAUNCHER_ART. A name for which `is_set`
// answers true is left out, so a value the player set wins; a null `is_set` leaves out none.
std::vector<std::pair<std::string, std::string>> AppEnvironment(
    const AppLayout& layout, const std::function<bool(const std::string&)>& is_set);

// The variables that name places inside one particular bundle, which a newer app must derive
// anew: those of AppEnvironment without UMBRAVEL_PACKAGE_ROOT, in the same order.
std::vector<std::string> AppOwnVariables();

// Makes the game folder (with its parents) and keeps its update.ini byte for byte equal to the
// bundle's: an equal file is left untouched, a different one is replaced through a flushed
// "update.ini.new", so a crash leaves the old file or the new one. Nothing to copy when the
// bundle has no update.ini. False with an untranslated `error` naming the path.
[[nodiscard]] bool PrepareAppFolder(const AppLayout& layout, std::string& error);

// The bundle's build number: the decimal digits (nothing else) between the <string> that follows
// the first "<key>CFBundleVersion</key>" of an Info.plist text (with only white space between)
// and the next </string>. -1 when there
// is no such number or it passes 1,000,000,009.
int BundleBuild(std::string_view info_plist_text);

// The launcher of the app copy an update installed at root/app/Umbravel Emberwake.app, when its
// build number is higher than that of the running app's `contents` folder (a running app whose
// number cannot be read counts as older). Empty when either argument is empty, the copy lacks
// its launcher or game, its number cannot be read, or the running app is that copy.
std::string NewerAppCopy(const std::string& contents, const std::string& root);

}  // namespace update
