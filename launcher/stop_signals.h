// StopSignals: while one lives, SIGINT (Ctrl-C) and SIGTERM (a service manager, `kill`) ask the
// console's job to stop, as the window's Stop does, instead of ending the process where it
// stands; the console run then says so and ends with the shell's status for that signal. Made
// and ended by the console run (headless.cpp) on the main thread.
//
// How. The handler only writes the signal's number into a pipe (write is async-signal-safe);
// a watcher thread of its own reads it, records the first signal and calls `on_stop` there.
// The constructor blocks both signals on the calling thread, so that threads started after it
// (the updater's worker and everything it starts) inherit the block: only the watcher takes
// the signals, and no other thread's system call is cut short by one. Plain POSIX (pipe,
// sigaction, pthread_sigmask), the same on macOS and Linux.
//
// Each signal's handler is installed for its first delivery only (SA_RESETHAND): a second one
// ends the process at once, as it would have without us (the updater's work is safe against
// that: downloads resume, an install is finished or undone at the next start). A signal that
// was ignored when the object was made (a job started in the background by a shell) stays
// ignored. One object at a time in a process.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

class StopSignals {
 public:
  // Main thread, before the threads whose system calls must not be interrupted are started.
  // `on_stop` runs on the watcher thread, once, for the first signal.
  explicit StopSignals(std::function<void()> on_stop);
  // Main thread: ends the watcher, then puts back the signals' handlers and this thread's mask
  // as they were (a signal that comes after that has its old effect).
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Any thread: 0 until a signal came, then the first that came (SIGINT or SIGTERM).
  int Caught() const { return caught_; }
  // False when the pipe or the watcher could not be made: the signals then keep their effect.
  bool watching() const { return watcher_.joinable(); }

 private:
  // A signal this object took over: its number, and its action before.
  struct Taken {
    int number = 0;
    bool installed = false;
    struct sigaction before {};
  };

  void Watch();  // the watcher thread
  void Install(Taken& taken);
  void Restore();

  std::function<void()> on_stop_;
  std::atomic<int> caught_{0};
  int pipe_[2] = {-1, -1};  // read end for the watcher, write end for the handler
  Taken taken_[2];
  sigset_t mask_before_{};
  std::thread watcher_;
};
