// loopback::Listener: the one-shot HTTP listener on 127.0.0.1 (and [::1] at the same port) that
// receives the website's answer to a browser sign-in. Owned by the window, whose main thread
// calls Start, Cancel and Take and reads the phase, the seconds left, the port and the state. The wait runs on the listener's own
// thread, which ends it at most once per start and then calls on_change (to wake the window).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/signin/callback.h"
#include "launcher/signin/clock.h"
#include "launcher/signin/system_calls.h"
#include "launcher/signin/state_token.h"

namespace loopback {

class Listener {
 public:
  enum class Phase : int32_t {
    Idle = 0,       // not started, or being started
    Waiting = 1,    // listening
    Answered = 2,   // the website answered: Take gives account and key when they are usable
    Declined = 3,   // the website reported that the player refused
    TimedOut = 4,   // the deadline passed
    Cancelled = 5,  // stopped by Cancel, a new Start or destruction
    Failed = 6,     // the start failed, or too many unusable connections arrived
  };

  // What the listener asks of the system. Tests give their own clock (so no test waits out a
  // time limit) and sources of randomness (so they can fail).
  struct Hooks {
    Clock clock = SteadyMilliseconds;
    EntropySources entropy;
  };

  static constexpr int kMaxUnusableConnections = 64;  // the 64th ends the wait with Failed
  static constexpr int64_t kConnectionMilliseconds = 2000;  // per connection, to send a request
  static constexpr int kLongestWaitMilliseconds = 250;  // the thread never blocks longer

  Listener();
  explicit Listener(Hooks hooks);
  ~Listener();  // as Cancel, and the held key is zeroed
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Stops a previous attempt (as Cancel) and drops an answer not taken, then listens on a free
  // port of 127.0.0.1, and of [::1] where the system has IPv6, with a new state token for
  // `seconds`. On failure returns false with "no secure random numbers", "socket failed", "could
  // not listen on 127.0.0.1" (or on [::1]) or "could not start the listener thread" in `error`,
  // and the phase is Failed. `on_change` runs on the
  // listener thread when the thread ends the wait (Answered, Declined, TimedOut, Failed); never
  // for a start, a failed start or a cancel. It must only wake the window (push an SDL event):
  // Start or Cancel called from it would have the thread wait for itself.
  bool Start(int seconds, std::function<void()> on_change, std::string& error);

  // Sets stop, waits for the thread (at most about a quarter second) and moves Waiting to
  // Cancelled without calling on_change. Any other phase stays as it is.
  void Cancel();

  Phase CurrentPhase() const { return static_cast<Phase>(phase_.load()); }

  // 0 unless Waiting; otherwise the whole seconds until the deadline, rounded up.
  int SecondsLeft() const;

  // When Answered and not yet taken: copies account and key out, zeroes the held key, true.
  // Otherwise false and the outputs are left alone.
  bool Take(std::string& account, std::string& key);

  // The sign-in page's address is built from these (loopback::LoginUrl). Valid after a
  // successful Start until the next one; main thread.
  int Port() const { return port_; }
  const std::string& State() const { return state_; }

 private:
  void StopThread();
  bool Fail(const std::string& message, std::string& error);
  void Run(sys::LoopbackListeners listening);
  Callback::Outcome Serve(int connection);
  Callback ReadRequest(int connection);
  bool ReceiveMore(int connection, std::string& buffer, int64_t wait_ms);
  void SendAll(int connection, const std::string& bytes);
  void Store(Callback& callback);
  bool Finish(Phase phase);
  Phase WaitForAnswer(const sys::LoopbackListeners& listening);
  int64_t WaitMilliseconds(int64_t deadline_ms) const;

  Hooks hooks_;
  std::thread thread_;
  std::atomic<int32_t> phase_{static_cast<int32_t>(Phase::Idle)};
  std::atomic<bool> stop_{false};
  // Written by Start while no thread runs; read by the thread and the main thread.
  int port_ = 0;
  std::string state_;
  int64_t deadline_ms_ = 0;  // on hooks_.clock
  std::function<void()> on_change_;

  std::mutex lock_;      // guards account_ and key_
  std::string account_;  // the received sign-in, until taken
  std::string key_;
};

}  // namespace loopback
