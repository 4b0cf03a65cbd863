/*
 * Checks how long runs are reported and how their work is shared out. A progress record becomes
 * one line of text, a printer driven by a hand-set clock decides which records are shown, and a
 * worker pool calls a function for each index until one call fails. The printer writes to a
 * temporary file that is read back afterwards.
 */
#include "tools/publish/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace publish {
namespace {

// A file total of 0 leaves the file part out. The rate is bytes done over seconds: 512 MiB in 10 s
// gives 51.2, and 1.5 MiB in 0.5 s gives 3.0.
TEST(ProgressLine, FilesWhenCountedThenMebibytesAndTheRate) {
  const struct {
    Progress progress;
    double seconds;
    std::string line;
  } cases[] = {
      {{"full-3.zip", 1234, 20000, 512ull << 20, 1900ull << 20}, 10,
       "full-3.zip: 1,234 of 20,000 files, 512.0 of 1,900.0 MiB, 51.2 MiB/s"},
      {{"checking patch-2.zip", 0, 0, 3 << 19, 3 << 20}, 0.5,
       "checking patch-2.zip: 1.5 of 3.0 MiB, 3.0 MiB/s"},
      {{"hashing the game", 0, 7, 0, 100}, 0.05, "hashing the game: 0 of 7 files, 0.0 of 0.0 MiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.progress, c.seconds), c.line);
}

// The printer's clock is the test's: which reports become lines.
TEST(ProgressPrinter, QuietAtFirstThenAtMostFourLinesASecond) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  double now = 100;
  // The clock captures now by reference, so setting it before each report moves the printer's
  // time.
  ProgressPrinter print(out, [&] { return now; });
  // A new step or a finished one earns no early line: 100.8 is only 0.2 s after the line at 100.6,
  // while 100.87 is 0.27 s after it.
  const struct {
    double at;
    const char* step;
    uint64_t bytes;
    bool printed;
  } reports[] = {
      {100.2, "hashing the game", 10, false},  // within the first half second
      {100.6, "hashing the game", 20, true},
      {100.7, "hashing the game", 30, false},  // a tenth after the last line
      {100.8, "hashing the game", 100, false},
      {100.87, "full-1.zip", 5, true},
      {100.95, "full-1.zip", 100, false},
      {101.12, "patch-2.zip", 50, false},
      {101.14, "patch-2.zip", 60, true},
  };
  std::vector<std::string> expected;
  for (const auto& r : reports) {
    now = r.at;
    const Progress progress{r.step, 0, 0, r.bytes, 100};
    print(progress);
    if (r.printed) expected.push_back(r.step);
  }
  std::rewind(out);
  std::vector<std::string> steps;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    const std::string text = line;
    ASSERT_EQ(text.rfind("umbravel-publish: ", 0), 0u) << text;
    // The prefix is 18 characters long; the step runs from there to the next colon.
    steps.push_back(text.substr(18, text.find(':', 18) - 18));
  }
  std::fclose(out);
  EXPECT_EQ(steps, expected);
}

TEST(RunOnWorkers, EveryIndexOnceAndNothingStartedAfterAFailure) {
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> calls(100);
    EXPECT_TRUE(RunOnWorkers(calls.size(), threads, [&](size_t i) { return ++calls[i] > 0; },
                             nullptr));
    for (const auto& count : calls) EXPECT_EQ(count, 1);
    std::atomic<size_t> highest{0};
    EXPECT_FALSE(RunOnWorkers(
        100, threads,
        [&](size_t i) {
          size_t seen = highest;
          // Raises the shared maximum: a failed exchange reloads seen, and the loop ends once a
          // value at least as high as i is stored.
          while (i > seen && !highest.compare_exchange_weak(seen, i)) {
          }
          return i != 10;
        },
        nullptr));
    // With one worker nothing after the failure is begun (more may be running already).
    if (threads == 1) {
      EXPECT_EQ(highest.load(), 10u);
    }
  }
  // With no indexes the function is not called, so its false cannot turn the result into a
  // failure.
  EXPECT_TRUE(RunOnWorkers(0, 3, [](size_t) { return false; }, nullptr));
}

}  // namespace
}  // namespace publish
