/*
 * Turns counts of files and bytes into progress lines, limits how often they appear, and runs
 * numbered jobs on several threads. Hashing reports through a ProgressFn, which may lead to a
 * ProgressPrinter. The printer has no lock of its own; RunOnWorkers calls `report` only on the
 * thread that called it, so printing from there needs none.
 */
#include "tools/publish/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/update/feed/sha256.h"

namespace publish {
namespace {

// 1234567 -> "1,234,567".
std::string Grouped(uint64_t number) {
  std::string digits = std::to_string(number), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string MiB(uint64_t bytes) {
  // Adding half of 2^20 rounds to the nearest tenth: 1,000,000 bytes give 10,524,288 >> 20 = 10,
  // shown as "1.0", where cutting off would give "0.9".
  const uint64_t tenths = (bytes * 10 + (1 << 19)) >> 20;
  return Grouped(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string ProgressLine(const Progress& p, double seconds) {
  std::string line = p.step + ": ";
  if (p.all_files > 0) line += Grouped(p.files) + " of " + Grouped(p.all_files) + " files, ";
  line += MiB(p.bytes) + " of " + MiB(p.all_bytes) + " MiB";
  if (seconds >= 0.1) {
    line += ", " + MiB(static_cast<uint64_t>(static_cast<double>(p.bytes) / seconds)) + " MiB/s";
  }
  return line;
}

ProgressPrinter::ProgressPrinter(std::FILE* out, std::function<double()> now)
    : out_(out), now_(std::move(now)) {
  if (!now_) {
    now_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  started_ = now_();
}

void ProgressPrinter::operator()(const Progress& progress) {
  const double now = now_();
  // Noted even when no line is printed, so a step's speed is measured from its first report.
  if (progress.step != step_) {
    step_ = progress.step;
    step_started_ = now;
  }
  // Work that ends within half a second prints nothing.
  if (now - started_ < 0.5) return;
  // A little over a quarter: four lines a second even when they reach the reader unevenly.
  if (shown_at_ >= 0 && now - shown_at_ < 0.26) return;
  std::fprintf(out_, "umbravel-publish: %s\n", ProgressLine(progress, now - step_started_).c_str());
  std::fflush(out_);
  shown_at_ = now;
}

std::string Sha256WithProgress(const std::string& path, const std::string& step,
                               const ProgressFn& progress) {
  std::error_code ignored;  // a file that cannot be measured fails its hash below
  const uintmax_t size = std::filesystem::file_size(path, ignored);
  Progress counts{step, 0, 0, 0, ignored ? 0 : static_cast<uint64_t>(size)};
  const std::string digest = update::Sha256File(path, [&](uint64_t read) {
    // A file that grows while it is read must not show more than its measured size.
    counts.bytes = std::min(read, counts.all_bytes);
    if (progress) progress(counts);
    return true;
  });
  counts.bytes = counts.all_bytes;
  if (progress) progress(counts);
  return digest;
}

int ChooseThreads(int threads) {
  if (threads >= 1) return threads;
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// `work` is called from several threads at once, each index at most once. After a failure no new
// index is started, but jobs under way finish, so false can leave some indexes untried.
bool RunOnWorkers(size_t count, int threads, const std::function<bool(size_t)>& work,
                  const std::function<void()>& report) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::condition_variable ended;
  int running = std::max(1, std::min<int>(threads, static_cast<int>(count)));
  std::vector<std::thread> workers;
  // Copies `running` before the first thread starts, because workers lower it while this loop is
  // still going.
  for (int t = running; t > 0; --t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < count && !failed; i = next++) {
        if (!work(i)) failed = true;
      }
      std::lock_guard<std::mutex> hold(lock);
      --running;
      ended.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    // `report` runs about every 250 ms with the lock held, so a finishing worker waits for it.
    while (!ended.wait_for(hold, std::chrono::milliseconds(250), [&] { return running == 0; })) {
      if (report) report();
    }
  }
  // The workers use this function's local variables by reference, so it may not return before they
  // have ended.
  for (std::thread& worker : workers) worker.join();
  return !failed;
}

}  // namespace publish
