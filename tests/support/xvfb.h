// A private X server (Xvfb) for tests that open real windows: started on a free display, set
// as DISPLAY for the test process, stopped when the object goes away.
#pragma once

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

}  // namespace testing_support
