// Linux: starts xdg-open, found on PATH as a shell would find it but only in absolute folders,
// with /dev/null for its standard streams and no other descriptor of ours.
#include "launcher/platform/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace platform {
namespace {

constexpr char kOpener[] = "xdg-open";

// The first executable regular file named `name` in a folder of PATH; empty when none. Only
// absolute folders are looked in: an empty entry, ".", or any other relative one names a place
// under the working folder (the game's folder, a download folder), which is no place to find
// programs.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// Starts `program url` with /dev/null for its standard streams and no other descriptor of
// ours; -1 when it could not be started.
pid_t Spawn(const std::string& program, const std::string& url) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // Without these the opener would print the address on our standard error: no start then.
  bool prepared = true;
  for (int fd = 0; fd <= 2; ++fd) {
    prepared = prepared && posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                            fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  prepared = prepared && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#endif
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()),
                             nullptr};
  pid_t pid = -1;
  const int result = prepared ? posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                            argv.data(), environ)
                              : -1;
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

}  // namespace

BrowserOpener::State BrowserOpener::Start(const std::string& url) {
  Forget();
  const std::string opener = FindOnPath(kOpener);
  pid_ = opener.empty() ? -1 : Spawn(opener, url);
  state_ = pid_ < 0 ? State::kFailed : State::kRunning;
  return state_;
}

}  // namespace platform
