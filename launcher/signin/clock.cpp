/*
 * Reads a monotonic clock, so resetting the system's date neither shortens nor stretches a running
 * deadline.
 */
#include "launcher/signin/clock.h"

#include <chrono>

namespace loopback {

int64_t SteadyMilliseconds() {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

}  // namespace loopback
