// How far a long step of the publisher has come (hashing the game, writing an archive, checking
// the feed's archives), the line it prints for it on standard error, and the worker pool that
// the steps which use every core share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace publish {

struct Progress {
  std::string step;  // "hashing the game", "full-3.zip", "checking patch-2.zip"
  uint64_t files = 0, all_files = 0;  // all_files 0: the step does not count files
  uint64_t bytes = 0, all_bytes = 0;
};

// Called on the command's own thread while a step runs, as often as the step has news (up to
// once a mebibyte; the printer keeps to four lines a second), and once when it ends (then
// bytes == all_bytes).
using ProgressFn = std::function<void(const Progress&)>;

// "full-3.zip: 1,234 of 20,000 files, 512.0 of 1,900.0 MiB, 45.1 MiB/s" after `seconds` of the
// step (no rate before a tenth of a second).
std::string ProgressLine(const Progress& progress, double seconds);

// Prints progress lines ("umbravel-publish: " and ProgressLine) to a stream: none in the first
// half second (a quick command stays quiet), then at most one a quarter of a second; each step's
// rate counts from its first report. `now` gives steady seconds (tests pass their own clock).
// One thread.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(std::FILE* out, std::function<double()> now = nullptr);
  void operator()(const Progress& progress);

 private:
  std::FILE* out_;
  std::function<double()> now_;
  double started_ = 0;        // when the printer was made
  std::string step_;          // the step of the last report
  double step_started_ = 0;   // when its first report came
  double shown_at_ = -1;      // when it was printed; -1: never
};

// The SHA-256 of the file at `path` as update::Sha256File gives it ("" when unreadable), with
// `step` reported after every mebibyte read and once at the end.
std::string Sha256WithProgress(const std::string& path, const std::string& step,
                               const ProgressFn& progress);

// Runs `work(i)` for every i below `count` on `threads` workers (each i once, in rising order of
// start), calling `report` on this thread about four times a second while they run. No i is
// started after a call returned false. True when every call returned true.
bool RunOnWorkers(size_t count, int threads, const std::function<bool(size_t)>& work,
                  const std::function<void()>& report);

// The workers that `threads` below 1 stands for: one per processor, at most 8.
int ChooseThreads(int threads);

}  // namespace publish
