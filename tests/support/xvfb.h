// A private X server (Xvfb) for tests that open real windows: started on a free display, set
// as DISPLAY for the test process, stopped when the object goes away.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_support {

class Xvfb {
 public:
  Xvfb();  // check ok() before use
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  int pid_ = -1;
  std::string display_;
  std::string error_;
};

// A test suite whose tests share one private X server, started before the suite's first test
// and stopped after its last. Tests check xvfb().ok() before they open windows.
class XvfbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Server() = std::make_unique<Xvfb>(); }
  static void TearDownTestSuite() { Server().reset(); }
  static const Xvfb& xvfb() { return *Server(); }

 private:
  static std::unique_ptr<Xvfb>& Server() {
    static std::unique_ptr<Xvfb> server;
    return server;
  }
};

}  // namespace testing_support
