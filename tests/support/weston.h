// A private Wayland compositor (Debian's weston) whose output has a scale, for tests that open
// the launcher's window at high density as a Mac's display has it: SDL's Wayland driver then
// gives the window `scale` pixels for each point. Started with its socket in a private runtime
// folder, stopped when the object goes away.
//
// Weston draws into a private Xvfb (its X11 back end), not with its headless back end: the
// headless one offers no seat (no pointer, no keyboard), and SDL 2.26's Wayland driver cannot
// start without one (it crashes in SDL_Init). The X server is only weston's canvas; the window
// under test never talks to it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace testing_support {

class Weston {
 public:
  // An output of width x height points at `scale` pixels a point.
  Weston(int width, int height, int scale);  // check ok() before use
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool ok() const { return pid_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }

  // The variables that take a program's SDL to this compositor (SDL_VIDEODRIVER=wayland, its
  // runtime folder and socket); DISPLAY is removed, so nothing reaches an X server instead.
  void AddClientEnv(std::map<std::string, std::string>& env) const;

 private:
  Xvfb xvfb_;
  TempDir runtime_;  // XDG_RUNTIME_DIR: the socket, weston's log, the readiness socket
  int pid_ = -1;
  std::string error_;
};

// A test suite whose tests share one compositor with a 1440 x 900 point output at scale 2 (the
// default look of a 13-inch Mac), started before the suite's first test and stopped after its
// last. Tests check weston().ok() before they open windows.
class WestonSuite : public ::testing::Test {
 protected:
  static constexpr int kPointsWide = 1440, kPointsHigh = 900, kScale = 2;
  static void SetUpTestSuite() {
    Server() = std::make_unique<Weston>(kPointsWide, kPointsHigh, kScale);
  }
  static void TearDownTestSuite() { Server().reset(); }
  static const Weston& weston() { return *Server(); }

 private:
  static std::unique_ptr<Weston>& Server() {
    static std::unique_ptr<Weston> server;
    return server;
  }
};

}  // namespace testing_support
