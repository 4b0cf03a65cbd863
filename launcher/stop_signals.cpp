#include "launcher/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

// The write end of the live object's pipe, for the handler; -1 while there is none. Lock-free,
// so reading it in a handler is safe.
std::atomic<int> g_signal_pipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// A byte of 0 on the pipe is the owner's word to end the watch; a signal's number is never 0.
constexpr unsigned char kEndWatch = 0;

void OnStopSignal(int number) {
  const int saved = errno;  // the interrupted code may be about to read errno
  const unsigned char byte = static_cast<unsigned char>(number);
  const int fd = g_signal_pipe.load();
  // Non-blocking: a pipe full of repeats loses only a repeat.
  if (fd >= 0 && write(fd, &byte, 1) < 0) {
    // Nothing can be done about it inside a handler; the job then runs to its end.
  }
  errno = saved;
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

bool MakePipe(int (&ends)[2]) {
  if (pipe(ends) != 0) return false;
  const bool flagged = fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 &&
                       fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0 &&
                       fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0;
  if (flagged) return true;
  close(ends[0]);
  close(ends[1]);
  ends[0] = ends[1] = -1;
  return false;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  taken_[0].number = SIGINT;
  taken_[1].number = SIGTERM;
  if (!MakePipe(pipe_)) return;  // not watching: the signals keep their effect
  const sigset_t set = StopSet();
  // Blocked here before the handlers exist, so that none runs on this thread, and inherited by
  // every thread started from it from now on.
  pthread_sigmask(SIG_BLOCK, &set, &mask_before_);
  g_signal_pipe = pipe_[1];
  for (Taken& taken : taken_) Install(taken);
  try {
    watcher_ = std::thread(&StopSignals::Watch, this);
  } catch (const std::system_error&) {
    Restore();  // no thread to take the signals: leave them as they were
  }
}

StopSignals::~StopSignals() {
  if (watcher_.joinable()) {
    const unsigned char end = kEndWatch;
    while (write(pipe_[1], &end, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  Restore();
}

void StopSignals::Install(Taken& taken) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a read or write the watcher's handler interrupts carries on.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  if (sigaction(taken.number, nullptr, &taken.before) != 0) return;
  if (taken.before.sa_handler == SIG_IGN) return;  // ignored on purpose by whoever started us
  taken.installed = sigaction(taken.number, &action, nullptr) == 0;
}

void StopSignals::Restore() {
  if (pipe_[0] < 0) return;
  // The handlers go first: a signal that comes once the mask is lifted meets the old action.
  for (Taken& taken : taken_) {
    if (taken.installed) sigaction(taken.number, &taken.before, nullptr);
    taken.installed = false;
  }
  g_signal_pipe = -1;
  pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
  close(pipe_[0]);
  close(pipe_[1]);
  pipe_[0] = pipe_[1] = -1;
}

void StopSignals::Watch() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the one thread that takes them
  for (;;) {
    unsigned char byte = kEndWatch;
    const ssize_t got = read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kEndWatch) return;
    int none = 0;
    if (caught_.compare_exchange_strong(none, byte) && on_stop_) on_stop_();
  }
}
