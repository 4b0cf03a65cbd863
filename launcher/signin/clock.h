// loopback::Clock: the steady clock the listener measures its deadlines with, in milliseconds.
// The listener reads it on its own thread and the window's thread; a clock given by a test must
// therefore be safe to read from both (an atomic counter serves).
#pragma once

#include <cstdint>
#include <functional>

namespace loopback {

using Clock = std::function<int64_t()>;

// Milliseconds of std::chrono::steady_clock: only differences mean anything.
int64_t SteadyMilliseconds();

}  // namespace loopback
