#include "launcher/update/rate_meter.h"

#include <cmath>

namespace update {
namespace {

// Shorter intervals make the instantaneous rate too jumpy to be worth averaging.
constexpr double kShortestInterval = 0.2;

}  // namespace

void RateMeter::Reset() {
  rate_ = 0;
  last_time_ = 0;
  last_count_ = 0;
  has_sample_ = false;
  has_rate_ = false;
}

void RateMeter::Sample(uint64_t count, double time_seconds) {
  if (has_sample_ && count >= last_count_) {
    const double dt = time_seconds - last_time_;
    if (dt < kShortestInterval) return;
    const double instantaneous = static_cast<double>(count - last_count_) / dt;
    if (has_rate_) {
      // An exponential moving average over time, so irregular sampling weighs correctly.
      rate_ += (1 - std::exp(-dt / time_constant_)) * (instantaneous - rate_);
    } else {
      rate_ = instantaneous;
      has_rate_ = true;
    }
  }
  has_sample_ = true;
  last_time_ = time_seconds;
  last_count_ = count;
}

double RateMeter::SecondsLeft(uint64_t remaining) const {
  if (remaining == 0) return 0;
  if (!has_rate_ || rate_ < 1) return -1;
  return static_cast<double>(remaining) / rate_;
}

}  // namespace update
