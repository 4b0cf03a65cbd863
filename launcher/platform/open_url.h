// platform::BrowserOpener: hands an address to the system's browser through the system's opener
// program, and says, without ever waiting, what became of it. The window's main thread starts it
// and asks again on each pass of its loop, so the window keeps drawing while the opener works;
// the caller decides on its own clock how long an opener may run before it is taken to be
// opening the page. Linux runs xdg-open from PATH, macOS /usr/bin/open (Launch Services); both
// without a shell (the address is one argument, never parsed) and with /dev/null for the
// opener's standard streams: openers print the address they were given, and it may carry the
// sign-in's state, so it must reach neither our standard error nor the log.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

class BrowserOpener {
 public:
  enum class State {
    kIdle,     // nothing started, or forgotten
    kRunning,  // the opener has not ended yet
    kOpened,   // the opener ended with status 0
    kFailed,   // no opener could be started, or it ended with another status or a signal
  };

  BrowserOpener() = default;
  ~BrowserOpener() { Forget(); }
  BrowserOpener(const BrowserOpener&) = delete;
  BrowserOpener& operator=(const BrowserOpener&) = delete;

  // Forgets an earlier opener, then starts the opener with `url`: kRunning, or kFailed when
  // there is no opener or it could not be started. Never waits for it.
  State Start(const std::string& url);

  // Reaps the opener when it has ended, without waiting: kRunning until then, then kOpened or
  // kFailed (and the same again on later calls). kIdle after Forget.
  State Check();

  // The state the last Start, Check or Forget left; asks the system nothing.
  State state() const { return state_; }

  // Stops following the opener and goes back to kIdle. One still running is taken to be opening
  // the page: a thread of its own reaps it when it ends, so no exited child is left behind.
  void Forget();

 private:
  pid_t pid_ = -1;  // the running opener; -1 when none is followed
  State state_ = State::kIdle;
};

}  // namespace platform
