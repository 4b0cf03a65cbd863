// Linux: xdg-open, found on PATH as a shell would find it, started without a shell (the address
// is one argument, never parsed), with /dev/null for its input and output: openers print the
// address they were given, and it must not reach our standard error. Its exit status is awaited
// for a short while; the child is reaped later by a thread of its own when it runs longer.
#include "launcher/platform/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

constexpr char kOpener[] = "xdg-open";
constexpr int kPollMilliseconds = 20;

// The first executable regular file named `name` in a folder of PATH; empty when none. Empty
// PATH entries (the current folder) are skipped: the game folder is no place to find programs.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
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

bool OpenUrl(const std::string& url, int wait_ms) {
  const std::string opener = FindOnPath(kOpener);
  if (opener.empty()) return false;
  const pid_t pid = Spawn(opener, url);
  if (pid < 0) return false;
  for (int waited = 0; waited < wait_ms; waited += kPollMilliseconds) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    usleep(kPollMilliseconds * 1000);
  }
  // Still opening: taken as opened, and reaped whenever it ends.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace platform
