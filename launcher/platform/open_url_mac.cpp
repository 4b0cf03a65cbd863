// macOS: starts /usr/bin/open, which hands the address to Launch Services and ends once a
// handler has taken it (status 0) or none would (another status). Its place is fixed: the
// system's own program, never one found on PATH. Started with posix_spawn, with /dev/null for
// its standard streams, and with POSIX_SPAWN_CLOEXEC_DEFAULT (Apple's extension, documented in
// posix_spawnattr_setflags(3)) so that it inherits no other descriptor of ours.
#include "launcher/platform/open_url.h"

#include <crt_externs.h>
#include <fcntl.h>
#include <spawn.h>

#include <vector>

namespace platform {
namespace {

constexpr char kOpener[] = "/usr/bin/open";

// Starts `program url`; -1 when it could not be started.
pid_t Spawn(const char* program, const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // Without these the opener could print the address on our standard error: no start then.
  bool prepared = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_CLOEXEC_DEFAULT) == 0;
  for (int fd = 0; fd <= 2; ++fd) {
    prepared = prepared && posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                            fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
  }
  std::vector<char*> argv = {const_cast<char*>(program), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = -1;
  // environ(7): code outside the main program reaches the environment through _NSGetEnviron.
  const int result = prepared ? posix_spawn(&pid, program, &actions, &attributes, argv.data(),
                                            *_NSGetEnviron())
                              : -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

}  // namespace

BrowserOpener::State BrowserOpener::Start(const std::string& url) {
  Forget();
  pid_ = Spawn(kOpener, url);
  state_ = pid_ < 0 ? State::kFailed : State::kRunning;
  return state_;
}

}  // namespace platform
