// The update service's contact with time and the disk outside the install transaction: the
// steady clock of its progress reports, the sleep of its retry waits, the free space of the game
// folder's volume, and the time limits of its transfers. Called from the updater worker. They
// live here so that tests can replace a wait, a limit or the free space instead of living
// through them; the hooks are process-wide and set before any job runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace update {

// Seconds of a steady clock (the progress clock, the rate meter's time).
double SteadySeconds();

// Sleeps for `milliseconds`: one step of a wait before a download is tried again.
void SleepMilliseconds(int milliseconds);

// The bytes of `folder`'s volume available to this user. False when they cannot be read.
bool FreeSpace(const std::string& folder, uint64_t& bytes);

// The time limits of the transfers. Production values as given; tests shorten them.
struct TransferLimits {
  int64_t list_seconds = 20;     // the whole fetch of latest.json and of its signature
  long connect_seconds = 10;     // opening a connection, every transfer
  long low_speed_bytes = 512;    // a download slower than this many bytes per second ...
  long low_speed_seconds = 30;   // ... for this long is given up as timed out
};
const TransferLimits& Limits();

// Tests only. Each replaces one call above; an empty callable (or SetLimitsForTests with the
// defaults) puts the real one back.
void SetClockForTests(std::function<double()> clock);
void SetSleepForTests(std::function<void(int milliseconds)> sleep);
void SetFreeSpaceForTests(std::function<bool(const std::string& folder, uint64_t& bytes)> space);
void SetLimitsForTests(const TransferLimits& limits);

}  // namespace update
