// The updater's worker and the window at once: real update jobs run on the worker against the
// scripted server while a thread standing in for the window reads the State, asks whether a job
// is busy and stops it, and the worker reports every change through on_change (which reads the
// State too, as the window's event would). Built into the sanitizer tests and into a
// ThreadSanitizer executable (tests/launcher/update/tsan), which reports any data race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "launcher/update/install/installed_version.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/game_tree.h"

namespace testing_support {
namespace {

using update::Updater;

// Version 1, then a version 2 of many small files, so that staging lasts long enough to be
// stopped, and a version 3 that changes one of them.
std::vector<Release> ManyFiles() {
  std::vector<Release> releases = ThreeReleases();
  for (int i = 0; i < 300; ++i) {
    releases[1].files["Data/many/" + std::to_string(i) + ".txt"] = "file " + std::to_string(i);
  }
  releases[2].files = releases[1].files;
  releases[2].files["Data/many/7.txt"] = "file 7, changed";
  return releases;
}

// The window's side: as often as it can, a copy of the State and whether a job is busy, the way
// its frame loop reads them; once the job is seen in `stop_in`, Cancel, as the Stop button does.
class Window {
 public:
  Window(Updater& updater, Phase stop_in) : updater_(updater), stop_in_(stop_in) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~Window() { Close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Close() {
    closed_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long frames() const { return frames_; }
  bool stopped() const { return stopped_; }

 private:
  void Loop() {
    while (!closed_) {
      const Updater::State state = updater_.Get();
      const bool busy = updater_.Busy();
      if (busy && state.phase == stop_in_ && !stopped_) {
        updater_.Cancel();
        stopped_ = true;
      }
      ++frames_;
      std::this_thread::yield();
    }
  }

  Updater& updater_;
  const Phase stop_in_;
  std::atomic<bool> closed_{false};
  std::atomic<long> frames_{0};
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

class UpdaterConcurrencyTest : public UpdaterTest {};

// Whatever the moment of the stop, the game is either still at version 1 or wholly at version
// 3, and the State says which; a job run to its end afterwards installs version 3.
TEST_F(UpdaterConcurrencyTest, AWindowReadsAndStopsJobsWhileTheWorkerRunsThem) {
  const std::vector<Release> releases = ManyFiles();
  FeedOptions options;
  options.full = false;
  Publish(releases, options);
  struct Case {
    const char* name;
    Phase stop_in;  // Idle: never stopped
  };
  const Case cases[] = {
      {"never stopped", Phase::Idle},
      {"stopped while checking", Phase::Checking},
      {"stopped while downloading", Phase::Downloading},
      {"stopped while installing", Phase::Installing},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(game());
    WriteRelease(game(), releases[0]);
    Updater& updater = NewUpdater();
    std::atomic<long> events{0};
    const auto recorder = updater.on_change;
    updater.on_change = [&events, recorder] {
      ++events;
      recorder();
    };
    // Slow enough (most of a second) that the window sees the archive being downloaded.
    server_.Script("/patch-2.zip", {{Fault::kSlow, 0, 1024}});
    Window window(updater, c.stop_in);
    updater.RunAndWait(&Updater::Update, [](const Updater::State&) {});
    window.Close();
    const Updater::State state = updater.Get();
    const bool installed = state.phase == Phase::UpToDate;
    EXPECT_TRUE(installed || c.stop_in != Phase::Idle) << c.name << ": " << state.error;
    EXPECT_FALSE(updater.Busy()) << c.name;
    EXPECT_GT(window.frames(), 0) << c.name;
    EXPECT_GT(events.load(), 0) << c.name;
    if (c.stop_in == Phase::Downloading) {
      EXPECT_TRUE(window.stopped()) << c.name;
    }
    EXPECT_EQ(FirstDifference(Snapshot(game()), ReleaseTree(releases[installed ? 2 : 0])), "")
        << c.name << " ended " << static_cast<int>(state.phase) << ": " << state.error;
    EXPECT_EQ(update::ReadInstalledVersion(game()), installed ? 3 : 1) << c.name;

    // Run to its end, with the window still reading, the job installs the rest.
    Window reader(updater, Phase::Idle);
    const bool ended_well = updater.RunAndWait(&Updater::Update);
    reader.Close();
    EXPECT_TRUE(ended_well) << c.name << ": " << updater.Get().error;
    EXPECT_EQ(FirstDifference(Snapshot(game()), ReleaseTree(releases[2])), "") << c.name;
  }
}

}  // namespace
}  // namespace testing_support
