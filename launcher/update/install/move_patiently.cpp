#include "launcher/update/install/move_patiently.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lang/lang.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

constexpr int kAttempts = 8;
constexpr int kFirstPauseMs = 50;
constexpr size_t kDetailBytes = 640;  // the formatted text is cut to 639 bytes

std::string InUseText(int error_number) {
  char text[kDetailBytes];
  std::snprintf(text, sizeof text,
                Lang::TFmt("launcher.UpdateCore.it_is_in_use_by",
                           "it is in use by another program (the game, or a virus scanner "
                           "checking it); close the game and press Retry (%s)"),
                std::strerror(error_number));
  return text;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool MovePatiently(const std::string& from, const std::string& to, std::string* detail) {
  std::error_code ignored;  // a parent that cannot be made fails the rename below
  std::filesystem::create_directories(ParentOf(to), ignored);
  int failure = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    failure = RenamePath(from, to);
    if (failure == 0) return true;
    if (attempt == kAttempts - 1 || !PathExists(from)) break;
    Sleep(kFirstPauseMs << attempt);
  }
  // Only a file held open is "in use"; any other refusal (a failing disk, a read-only folder)
  // is said in the system's own words.
  const bool in_use = failure == EBUSY || failure == ETXTBSY;
  if (detail) *detail = in_use ? InUseText(failure) : std::strerror(failure);
  return false;
}

void PruneEmptyFolders(const std::string& game_folder, std::string folder) {
  std::error_code ec;
  while (folder != game_folder && folder.size() > game_folder.size() && IsFolder(folder) &&
         std::filesystem::is_empty(folder, ec) && !ec) {
    if (!std::filesystem::remove(folder, ec)) return;
    folder = ParentOf(folder);
  }
}

}  // namespace update
