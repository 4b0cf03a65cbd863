// BrowserOpener's following of a started opener, the same on both systems (POSIX waitpid): its
// exit is asked for without waiting, and one still running when it is forgotten is reaped by a
// thread of its own. Starting it differs by system: open_url_linux.cpp, open_url_mac.cpp.
#include "launcher/platform/open_url.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace platform {

BrowserOpener::State BrowserOpener::Check() {
  if (state_ != State::kRunning) return state_;
  int status = 0;
  pid_t done = -1;
  do {
    done = waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return state_;
  // An opener whose end cannot be learnt (already reaped elsewhere) has not said it opened.
  const bool opened = done == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  pid_ = -1;
  state_ = opened ? State::kOpened : State::kFailed;
  return state_;
}

void BrowserOpener::Forget() {
  if (state_ == State::kRunning) {
    std::thread([pid = pid_] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
  state_ = State::kIdle;
}

}  // namespace platform
