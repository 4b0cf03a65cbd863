#include "launcher/update/app_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "launcher/update/install/system_calls.h"

namespace fs = std::filesystem;

namespace update {
namespace {

const char kPackageRoot[] = "UMBRAVEL_PACKAGE_ROOT";
const char kPlayScript[] = "UMBRAVEL_PLAY_SCRIPT";
const char kGameBinary[] = "UMBRAVEL_GAME_BINARY";
const char kLauncherArt[] = "UMBRAVEL_LAUNCHER_ART";

// Where an update installs the whole app inside the game folder.
const char kAppCopy[] = "app/Umbravel Emberwake.app";

// Builds over 100,000,000 are refused before the next digit could overflow an int.
const int kLargestBuildBeforeADigit = 100000000;

// The whole file as bytes. False when it cannot be opened or a read fails, so that a partial
// read is never taken for the file's content. Non-blocking, so that a pipe planted where a file
// belongs reads as empty instead of stopping the start-up.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // follows links; any error counts as "not"
}

// The path normalised as text, without a trailing separator, for comparing two spellings.
fs::path NormalForm(const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// True when both name the same folder: the same one on disk (links and all), or, where the disk
// cannot tell, the same path once normalised.
bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  return NormalForm(a) == NormalForm(b);
}

// The build number of a bundle's Contents folder; -1 when its Info.plist cannot be read.
int BuildOf(const fs::path& contents) {
  std::string text;
  if (!ReadWholeFile((contents / "Info.plist").string(), text)) text.clear();
  return BundleBuild(text);
}

// Writes the bundle's update.ini into the game folder through a flushed draft, so that the
// game folder holds the old file or the complete new one, never a torn one.
bool ReplaceUpdateIni(const std::string& bytes, const fs::path& game_folder, std::string& error) {
  const std::string draft = (game_folder / "update.ini.new").string();
  const std::string target = (game_folder / "update.ini").string();
  if (WriteFile(draft, bytes, true) != 0) {
    RemovePath(draft);  // ignored: a leftover draft is truncated by the next start
    error = "cannot write " + draft;
    return false;
  }
  if (RenamePath(draft, target) != 0) {
    RemovePath(draft);  // ignored, as above
    error = "cannot write " + target;
    return false;
  }
  SyncFolder(game_folder.string());  // ignored: the new file is in place, only less durably
  return true;
}

}  // namespace

bool AppLayoutFor(const std::string& exe, const std::string& home, AppLayout& layout) {
  if (exe.empty() || home.empty()) return false;
  const fs::path program = fs::path(exe).lexically_normal();
  // Without a file name ("…/MacOS/") the path names the folder, not an executable in it.
  if (!program.has_root_directory() || !program.has_filename()) return false;
  const fs::path macos = program.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path app = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" ||
      app.extension() != ".app") {
    return false;
  }
  layout.contents = contents.string();
  layout.game_folder =
      (fs::path(home) / "Library" / "Application Support" / "Umbravel Emberwake").string();
  layout.play_script = (contents / "Resources" / "play.sh").string();
  layout.game_binary = (macos / "Umbravel").string();
  layout.launcher_art = (contents / "Resources" / "launcher").string();
  layout.update_ini = (contents / "Resources" / "update.ini").string();
  return true;
}

std::vector<std::pair<std::string, std::string>> AppEnvironment(
    const AppLayout& layout, const std::function<bool(const std::string&)>& is_set) {
  const std::pair<std::string, std::string> candidates[] = {
      {kPackageRoot, layout.game_folder},
      {kPlayScript, layout.play_script},
      {kGameBinary, layout.game_binary},
      {kLauncherArt, layout.launcher_art},
  };
  std::vector<std::pair<std::string, std::string>> chosen;
  for (const auto& candidate : candidates) {
    if (!is_set || !is_set(candidate.first)) chosen.push_back(candidate);
  }
  return chosen;
}

std::vector<std::string> AppOwnVariables() { return {kPlayScript, kGameBinary, kLauncherArt}; }

bool PrepareAppFolder(const AppLayout& layout, std::string& error) {
  const fs::path game_folder(layout.game_folder);
  std::error_code ec, ec_kind;
  fs::create_directories(game_folder, ec);
  if (ec || !fs::is_directory(game_folder, ec_kind)) {
    error = "cannot make the game folder " + layout.game_folder;
    return false;
  }
  if (!IsRegularFile(layout.update_ini)) return true;
  std::string wanted;
  // An unreadable bundle file must not be taken for an empty one and wipe the game's copy.
  if (!ReadWholeFile(layout.update_ini, wanted)) {
    error = "cannot read " + layout.update_ini;
    return false;
  }
  std::string present;
  if (ReadWholeFile((game_folder / "update.ini").string(), present) && present == wanted) {
    return true;
  }
  return ReplaceUpdateIni(wanted, game_folder, error);
}

int BundleBuild(std::string_view info_plist_text) {
  constexpr std::string_view kKey = "<key>CFBundleVersion</key>";
  constexpr std::string_view kOpen = "<string>";
  constexpr std::string_view kClose = "</string>";
  const size_t key = info_plist_text.find(kKey);
  if (key == std::string_view::npos) return -1;
  // The key's own value: only white space may stand between the key and its <string>, or the
  // string of a later key would be read for a value of another type.
  const size_t open = info_plist_text.find_first_not_of(" \t\r\n", key + kKey.size());
  if (open == std::string_view::npos || info_plist_text.substr(open, kOpen.size()) != kOpen) {
    return -1;
  }
  const size_t first = open + kOpen.size();
  const size_t close = info_plist_text.find(kClose, first);
  if (close == std::string_view::npos || close == first) return -1;
  int build = 0;
  for (const char c : info_plist_text.substr(first, close - first)) {
    if (c < '0' || c > '9' || build > kLargestBuildBeforeADigit) return -1;
    build = build * 10 + (c - '0');
  }
  return build;
}

std::string NewerAppCopy(const std::string& contents, const std::string& root) {
  if (contents.empty() || root.empty()) return std::string();
  const fs::path copy = fs::path(root) / kAppCopy / "Contents";
  const fs::path launcher = copy / "MacOS" / "UmbravelLauncher";
  if (!IsRegularFile(launcher) || !IsRegularFile(copy / "MacOS" / "Umbravel")) {
    return std::string();
  }
  if (SameFolder(contents, copy.string())) return std::string();  // the copy is running
  const int copy_build = BuildOf(copy);
  if (copy_build < 0 || BuildOf(contents) >= copy_build) return std::string();
  return launcher.string();
}

}  // namespace update
