// update::RateMeter: the smoothed transfer rate and the time left, shown while downloading and
// verifying. A plain value owned by the updater and fed from its worker; the window sees only
// the figures copied into the updater's published state.
#pragma once

#include <cstdint>

namespace update {

class RateMeter {
 public:
  explicit RateMeter(double time_constant_seconds = 2.5) : time_constant_(time_constant_seconds) {}

  // Forgets every sample and the rate; keeps the time constant.
  void Reset();

  // Feeds the total bytes so far at a steady-clock time in seconds. A count below the last one
  // starts a new measurement (a new transfer) but keeps the rate known so far; samples less
  // than 0.2 seconds after the last accepted one are ignored.
  void Sample(uint64_t count, double time_seconds);

  // Seconds to move `remaining` bytes at the current rate: 0 for nothing left, -1 while the rate
  // is unknown or below one byte per second.
  double SecondsLeft(uint64_t remaining) const;

  double Rate() const { return rate_; }  // bytes per second; 0 until measured
  bool HasRate() const { return has_rate_; }

 private:
  double time_constant_;
  double rate_ = 0;
  double last_time_ = 0;
  uint64_t last_count_ = 0;
  bool has_sample_ = false;
  bool has_rate_ = false;
};

}  // namespace update
