// Feeds a DiskTrace from the settings writer's flushes and renames (Lang::ReplaceSettingsFile),
// for the power-cut checks of the language setting and the player's choices.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include "lang/settings.h"
#include "tests/support/crash_states.h"

namespace testing_support {

class TracedSettingsWrites {
 public:
  explicit TracedSettingsWrites(DiskTrace& trace) {
    Current() = &trace;
    Lang::SetSettingsFileCallsForTesting(&kCalls);
  }
  ~TracedSettingsWrites() {
    Lang::SetSettingsFileCallsForTesting(nullptr);
    Current() = nullptr;
  }
  TracedSettingsWrites(const TracedSettingsWrites&) = delete;
  TracedSettingsWrites& operator=(const TracedSettingsWrites&) = delete;

 private:
  static DiskTrace*& Current() {
    static DiskTrace* trace = nullptr;
    return trace;
  }
  static int Flush(int fd) {
    Current()->Flush(fd);
    return ::fsync(fd);
  }
  static int Rename(const char* from, const char* to) {
    Current()->Point();
    return ::rename(from, to);
  }
  static constexpr Lang::SettingsFileCalls kCalls = {Flush, Rename};
};

}  // namespace testing_support
