#include "launcher/game_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/environment.h"
#include "launcher/folders.h"

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // follows links; any error counts as "not"
}

// Links every entry of `from` into `to`, except the one named `skip`. All are attempted.
bool LinkEntries(const std::string& from, const std::string& to, const std::string& skip) {
  bool ok = true;
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == skip) continue;
    ok = LinkTo(it->path().string(), to + "/" + name) && ok;
  }
  return ok;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The Original edition plays with the classic interface scaling: its own copy of the player's
// settings starts with UseXbrz off. Made once; later the player's Original settings are kept.
void CopySettingsOnce(const std::string& game_data, const std::string& classic) {
  std::error_code ec;
  const fs::path copy = classic + "/UserSet";
  const fs::file_status status = fs::symlink_status(copy, ec);
  if (!ec && fs::exists(status)) return;
  fs::copy(game_data + "/UserSet", copy, fs::copy_options::recursive, ec);  // best effort
  const std::string options_path = copy.string() + "/UserOption.set";
  std::string options = ReadBytes(options_path);
  if (TurnOffXbrz(options)) {
    std::ofstream(options_path, std::ios::binary | std::ios::trunc) << options;
  }
}

// Makes `path` a real folder. Everything below the classic folder is written and removed by
// name, so a link here (say Data pointing into the game's own Data) would turn those removals
// and links onto the game's files: such a link is removed (its target is left alone) and a
// folder made in its place. False when something other than a folder or a link is there.
bool MakeRealFolder(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::is_symlink(status) && !fs::remove(path, ec)) return false;
  if (fs::is_directory(status)) return true;
  return fs::create_directory(path, ec) && !ec;
}

}  // namespace

bool TurnOffXbrz(std::string& options) {
  const size_t tab = options.find("\tUseXbrz\n");
  if (tab == std::string::npos) return false;
  size_t first = tab;
  while (first > 0 && options[first - 1] >= '0' && options[first - 1] <= '9') --first;
  if (first == tab || first == 0 || options[first - 1] != '\n') return false;
  options = options.substr(0, first) + "0" + options.substr(tab);
  return true;
}

bool LinkTo(const std::string& target, const std::string& link) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(link, ec)) && fs::read_symlink(link, ec) == target && !ec) {
    return true;
  }
  fs::remove(link, ec);  // a non-empty folder stays, and the link below then fails
  fs::create_symlink(target, link, ec);
  return !ec;
}

bool PrepareClassicFolder(std::string& message) {
  const std::string classic = ClassicFolder();
  const std::string game_data = GameDataFolder();
  std::error_code ec;
  if (!fs::is_directory(game_data + "/Data", ec)) {
    message = Lang::Get("launcher.Launcher.the_game_s_data_is", "The game's data is missing");
    return false;
  }
  fs::create_directories(fs::path(classic).parent_path(), ec);
  if (ec || !MakeRealFolder(classic) || !MakeRealFolder(classic + "/Data") ||
      !MakeRealFolder(classic + "/Data/Ui")) {
    message = FormatText(Lang::TFmt("launcher.Launcher.cannot_make", "Cannot make %s"), classic);
    return false;
  }
  bool ok = LinkTo(GameBinaryPath(), classic + "/Umbravel");
  ok = LinkEntries(game_data + "/Data", classic + "/Data", "Ui") && ok;
  ok = LinkEntries(game_data + "/Data/Ui", classic + "/Data/Ui", "TitleWallpaper.png") && ok;
  // The remastered art must never show in the Original edition. Errors are ignored: a real,
  // non-empty Data2x folder stays.
  fs::remove(classic + "/Data/Ui/TitleWallpaper.png", ec);
  fs::remove(classic + "/Data2x", ec);
  CopySettingsOnce(game_data, classic);
  if (!ok) {
    message = FormatText(Lang::TFmt("launcher.Launcher.could_not_set_up", "Could not set up %s"),
                         classic);
  }
  return ok;
}

bool PrepareToStart(const LaunchChoices& choices, std::string& message) {
  message.clear();
  const std::string script = PlayScriptPath();
  if (!IsRegularFile(script)) {
    message = FormatText(Lang::TFmt("launcher.Launcher.cannot_find", "Cannot find %s"), script);
    return false;
  }
  if (!InPackage()) {
    const bool run_dir_given = choices.edition == kEmberwake && EnvSet("UMBRAVEL_RUN_DIR");
    if (run_dir_given) return true;
    if (!IsRegularFile(GameBinaryPath())) {
      message = Lang::Get("launcher.Launcher.the_game_is_not_built", "The game is not built yet");
      return false;
    }
  }
  if (choices.edition == kEmberwake) return true;
  return PrepareClassicFolder(message);
}

std::string StartGame(const LaunchSettings& settings) {
  // A value left over from an earlier start must never reach the game.
  for (const char* name : {"UMBRAVEL_WINDOW_SIZE", "UMBRAVEL_WINDOW_MODE", "UMBRAVEL_WEB_ACCOUNT",
                           "UMBRAVEL_WEB_KEY", "UMBRAVEL_WEB_KEY_TIME"}) {
    unsetenv(name);
  }
  for (const EnvironmentList* list : {&settings.environment, &settings.extra_environment}) {
    for (const auto& [name, value] : *list) setenv(name.c_str(), value.c_str(), 1);
  }
  if (InPackage()) setenv("UMBRAVEL_FROM_LAUNCHER", "1", 1);

  std::vector<std::string> words{"/bin/bash"};
  words.insert(words.end(), settings.command.begin(), settings.command.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv("/bin/bash", argv.data());
  const std::string cause = std::strerror(errno);
  return FormatText(Lang::TFmt("launcher.Launcher.could_not_start", "Could not start %s: %s"),
                    PlayScriptPath(), cause);
}
