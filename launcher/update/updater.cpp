// The updater object: its worker thread, the state lock, the busy and cancel flags, and the
// addresses of archives. Start, Get, Cancel and RunAndWait run on the owner's thread; Set, Fail
// and the jobs on the worker.
#include "launcher/update/updater.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

// A broken thread rule: in checked builds (UMBRAVEL_THREAD_CHECKS) the process stops with what
// to do instead; otherwise the call is refused and the caller goes on.
void ThreadRuleBroken(const char* what) {
#ifdef UMBRAVEL_THREAD_CHECKS
  std::fprintf(stderr, "%s\n", what);
  std::abort();
#else
  (void)what;
#endif
}

std::string WithoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Updater::Updater(Config config) : config_(std::move(config)) {
  if (FolderExists(config_.root)) {
    state_.phase = Phase::Checking;
    state_.installed = ReadInstalledVersion(config_.root);
  }
}

Updater::~Updater() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

Updater::State Updater::Get() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}

void Updater::Set(const std::function<void(State&)>& change) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    change(state_);
  }
  if (on_change) on_change();
}

void Updater::Fail(const Message& message, bool offline) {
  Set([&](State& s) {
    s.phase = offline ? Phase::Offline : Phase::Failed;
    s.error = message.Text();
    s.failure = message;
    s.rate = 0;
    s.seconds_left = -1;
  });
}

void Updater::Start(void (Updater::*job)()) {
  // From the worker (on_change calling Check, say) the join below would wait for itself.
  if (std::this_thread::get_id() == worker_id_) {
    ThreadRuleBroken(
        "update::Updater: a job was started from the worker (inside on_change); post an event to "
        "the owner's thread and start it there");
    return;
  }
  if (Get().phase == Phase::Idle) return;
  if (busy_.exchange(true)) return;  // one job at a time: a second request is dropped
  if (worker_.joinable()) worker_.join();
  cancel_ = false;
  try {
    worker_ = std::thread([this, job] {
      worker_id_ = std::this_thread::get_id();
      (this->*job)();
      {
        std::lock_guard<std::mutex> hold(ended_lock_);
        busy_ = false;
      }
      ended_.notify_all();
      if (on_change) on_change();
      worker_id_ = std::thread::id();  // ids of ended threads are given to new ones
    });
  } catch (...) {
    busy_ = false;  // no job runs: a later request may try again
    throw;
  }
}

void Updater::Check() { Start(&Updater::DoCheck); }
void Updater::Update() { Start(&Updater::DoUpdate); }
void Updater::Repair() { Start(&Updater::DoRepair); }

bool Updater::RunAndWait(Starter starter, const Show& show) {
  (this->*starter)();
  std::unique_lock<std::mutex> hold(ended_lock_);
  while (busy_) {
    hold.unlock();
    if (show) show(Get());
    hold.lock();
    // Woken early when the job ends, so the final snapshot is not held back.
    ended_.wait_for(hold, std::chrono::milliseconds(250), [this] { return !busy_; });
  }
  hold.unlock();
  if (worker_.joinable()) worker_.join();
  const State last = Get();
  if (show) show(last);
  return last.phase == Phase::UpToDate || last.phase == Phase::UpdateAvailable;
}

std::string Updater::ArchiveUrl(const Archive& archive) const {
  std::string base = archive.url;
  if (base.empty()) base = manifest_.base_url.empty() ? config_.url : manifest_.base_url;
  return WithoutTrailingSlashes(base) + "/" + archive.file;
}

std::string Updater::DownloadDir() const { return WorkDir(config_.root) + "/downloads"; }

bool Updater::RoomFor(std::initializer_list<uint64_t> writes, uint64_t& need) const {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  need = kSpareDiskBytes;
  for (const uint64_t bytes : writes) need = bytes > kMost - need ? kMost : need + bytes;
  uint64_t space = 0;
  return !FreeSpace(config_.root, space) || space >= need;
}

bool Updater::ProgressDue(bool always) {
  const double now = SteadySeconds();
  if (!always && now - progress_clock_ < 0.1) return false;
  progress_clock_ = now;
  return true;
}

}  // namespace update
