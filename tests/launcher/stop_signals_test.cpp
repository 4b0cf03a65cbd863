// The console's stop signals in process: a signal sent to the process is taken by the watcher
// and recorded, the process goes on, a second one ends it, one ignored before stays
// ignored, and everything is as before once the object is gone. The whole console run under a
// signal is in headless_test.cpp.
#include "launcher/stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Counts the calls of on_stop and lets the test wait for one.
class StopCount {
 public:
  void operator()() {
    std::lock_guard<std::mutex> hold(lock_);
    ++calls_;
    changed_.notify_all();
  }
  // Waits until on_stop was called; the bound only keeps a broken watcher from hanging the run.
  bool WaitForCall() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60), [this] { return calls_ > 0; });
  }
  int calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int calls_ = 0;
};

struct sigaction ActionOf(int number) {
  struct sigaction action {};
  sigaction(number, nullptr, &action);
  return action;
}

bool BlockedHere(int number) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, number) == 1;
}

// Sends `number` to the process and waits until the watcher has recorded a signal.
void SendAndWait(int number, StopSignals& signals, StopCount& count) {
  ASSERT_EQ(kill(getpid(), number), 0);
  ASSERT_TRUE(count.WaitForCall());
  ASSERT_NE(signals.Caught(), 0);
}

volatile sig_atomic_t g_old_handler_calls = 0;
void OldHandler(int) { g_old_handler_calls = g_old_handler_calls + 1; }

TEST(StopSignalsTest, EachSignalIsTakenOnceAndTheProcessGoesOn) {
  for (const int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    StopCount count;
    const auto before = ActionOf(number).sa_handler;
    {
      StopSignals signals([&count] { count(); });
      ASSERT_TRUE(signals.watching());
      EXPECT_EQ(signals.Caught(), 0);
      SendAndWait(number, signals, count);
      EXPECT_EQ(signals.Caught(), number);
      EXPECT_EQ(count.calls(), 1);
    }
    EXPECT_EQ(ActionOf(number).sa_handler, before);
    EXPECT_FALSE(BlockedHere(number));
  }
}

// Once the object is gone the handlers and this thread's mask are what they were: a handler of
// the program's own gets the next signal.
TEST(StopSignalsTest, HandlersAndMaskArePutBack) {
  struct sigaction own {};
  own.sa_handler = OldHandler;
  sigemptyset(&own.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGTERM, &own, &saved), 0);
  ASSERT_FALSE(BlockedHere(SIGTERM));
  {
    StopSignals signals(nullptr);
    EXPECT_TRUE(BlockedHere(SIGTERM));  // threads started now inherit the block
    EXPECT_NE(ActionOf(SIGTERM).sa_handler, OldHandler);
  }
  EXPECT_FALSE(BlockedHere(SIGTERM));
  EXPECT_EQ(ActionOf(SIGTERM).sa_handler, OldHandler);
  g_old_handler_calls = 0;
  ASSERT_EQ(raise(SIGTERM), 0);  // delivered to this thread before raise returns
  EXPECT_EQ(g_old_handler_calls, 1);
  ASSERT_EQ(sigaction(SIGTERM, &saved, nullptr), 0);
}

// A shell starts a background job with SIGINT ignored, so that Ctrl-C in the terminal is meant
// for the foreground: the run leaves it ignored.
TEST(StopSignalsTest, ASignalIgnoredBeforeStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &saved), 0);
  {
    StopSignals signals(nullptr);
    EXPECT_EQ(ActionOf(SIGINT).sa_handler, SIG_IGN);
    EXPECT_NE(ActionOf(SIGTERM).sa_handler, SIG_DFL);
  }
  EXPECT_EQ(ActionOf(SIGINT).sa_handler, SIG_IGN);
  ASSERT_EQ(sigaction(SIGINT, &saved, nullptr), 0);
}

// A second Ctrl-C is for a player who will not wait for the job to stop: it ends the process at
// once, as the signal would have without us.
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopCount count;
        StopSignals signals([&count] { count(); });
        SendAndWait(SIGINT, signals, count);
        kill(getpid(), SIGINT);
        // Not reached: the second signal ends the process. The bound keeps a fault from hanging.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
