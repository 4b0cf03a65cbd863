/*
 * Each call first looks for a replacement set by a test and, when the hook is empty, goes to the
 * system. The hooks and the limits are function-local statics, built on first use and shared by
 * the whole process. No lock guards them, so setters must not overlap with calls from other
 * threads.
 */
#include "launcher/update/service_calls.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace update {
namespace {

std::function<double()>& ClockHook() {
  static std::function<double()> hook;
  return hook;
}

std::function<void(int)>& SleepHook() {
  static std::function<void(int)> hook;
  return hook;
}

std::function<bool(const std::string&, uint64_t&)>& SpaceHook() {
  static std::function<bool(const std::string&, uint64_t&)> hook;
  return hook;
}

TransferLimits& CurrentLimits() {
  static TransferLimits limits;
  return limits;
}

}  // namespace

double SteadySeconds() {
  if (const auto& clock = ClockHook()) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMilliseconds(int milliseconds) {
  if (const auto& sleep = SleepHook()) {
    sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool FreeSpace(const std::string& folder, uint64_t& bytes) {
  if (const auto& space = SpaceHook()) return space(folder, bytes);
  struct statvfs info;
  int result;
  // A signal can interrupt the query, so EINTR repeats it; other errors return false with `bytes`
  // untouched.
  do {
    result = statvfs(folder.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  // Counts blocks open to unprivileged users, in f_frsize units: 1000 blocks of 4096 give
  // 4,096,000 bytes.
  bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return true;
}

const TransferLimits& Limits() { return CurrentLimits(); }

void SetClockForTests(std::function<double()> clock) { ClockHook() = std::move(clock); }
void SetSleepForTests(std::function<void(int)> sleep) { SleepHook() = std::move(sleep); }
void SetFreeSpaceForTests(std::function<bool(const std::string&, uint64_t&)> space) {
  SpaceHook() = std::move(space);
}
void SetLimitsForTests(const TransferLimits& limits) { CurrentLimits() = limits; }

}  // namespace update
