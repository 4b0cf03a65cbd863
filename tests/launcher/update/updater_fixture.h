// Shared by the update service's in-process tests: a game folder, a feed written from releases
// and served by the scripted fault server, an updater configured for both, the statuses it
// published (seen through on_change), and hooks that skip the retry waits but remember them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "launcher/update/config.h"
#include "launcher/update/http.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/updater.h"
#include "tests/support/fault_server.h"
#include "tests/support/feed.h"
#include "tests/support/game_tree.h"
#include "tests/support/python_zip.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

using Phase = update::Updater::Phase;

// Versions 1 to 3 of a small game: v2 changes a file, adds one and deletes one; v3 changes
// another. Notes on 2 and 3.
inline std::vector<Release> ThreeReleases() {
  Release v1{1, {{"Data/a.txt", "alpha one\n"}, {"Data/b.txt", "bravo one\n"},
                 {"Data/old.txt", "old\n"}, {"bin/game", "game one\n"}}, "", {}};
  Release v2 = v1;
  v2.version = 2;
  v2.note = "Second release";
  v2.files["Data/a.txt"] = "alpha two\n";
  v2.files["Data/c.txt"] = "charlie two\n";
  v2.files.erase("Data/old.txt");
  Release v3 = v2;
  v3.version = 3;
  v3.note = "Third release";
  v3.files["Data/b.txt"] = "bravo three\n";
  return {v1, v2, v3};
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Lang::SetCurrent("en");
    for (const char* name : {"UMBRAVEL_UPDATE_URL", "UMBRAVEL_UPDATE_PUBLIC_KEY",
                             "UMBRAVEL_UPDATE_CA_FILE"}) {
      env_.Unset(name);
    }
    std::filesystem::create_directories(game());
    ASSERT_TRUE(server_.ok());
    sys_.hooks().sleep = [this](int milliseconds) {
      std::lock_guard<std::mutex> hold(lock_);
      slept_ms_ += milliseconds;
    };
  }
  void TearDown() override {
    updater_.reset();
    update::Http::SetLimitsForTests({});
  }

  std::string game() const { return dir_ / "game"; }
  std::string feed_dir() const { return dir_ / "feed"; }

  // Writes the feed and serves every file of it at "/" + its name.
  void Publish(const std::vector<Release>& releases, FeedOptions options = {}) {
    std::string error;
    ASSERT_TRUE(WriteFeed(feed_dir(), releases, options, feed_, error)) << error;
    ServeFeedFolder();
  }
  void ServeFeedFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(feed_dir())) {
      server_.Put("/" + entry.path().filename().string(), ReadBytes(entry.path().string()));
    }
  }

  update::Config MakeConfig() {
    update::Config config = update::LoadConfig(game());
    config.url = server_.Url();
    return config;
  }
  // A new updater that records every status and phase it publishes.
  update::Updater& NewUpdater(update::Config config) {
    updater_.reset();
    updater_ = std::make_unique<update::Updater>(std::move(config));
    update::Updater* self = updater_.get();
    self->on_change = [this, self] {
      const update::Updater::State state = self->Get();
      std::lock_guard<std::mutex> hold(lock_);
      if (statuses_.empty() || statuses_.back() != state.status) statuses_.push_back(state.status);
      if (hook_) hook_(state);
    };
    return *updater_;
  }
  update::Updater& NewUpdater() { return NewUpdater(MakeConfig()); }

  update::Updater::State Run(update::Updater::Starter starter) {
    updater_->RunAndWait(starter);
    return updater_->Get();
  }

  std::vector<std::string> Statuses() {
    std::lock_guard<std::mutex> hold(lock_);
    return statuses_;
  }
  bool SawStatus(const std::string& status) {
    for (const std::string& s : Statuses()) {
      if (s == status) return true;
    }
    return false;
  }
  int SleptMs() {
    std::lock_guard<std::mutex> hold(lock_);
    return slept_ms_;
  }
  // Called on the worker with every published state; set before a job starts.
  void OnState(std::function<void(const update::Updater::State&)> hook) { hook_ = std::move(hook); }
  std::string Downloads() const { return game() + "/.updater/downloads"; }

  TempDir dir_;
  ScopedEnv env_;
  FaultServer server_;
  Feed feed_;
  // The updater's sleep, clock and free space; declared before the updater, so it outlives it.
  update::ScopedSystemCalls sys_;
  std::unique_ptr<update::Updater> updater_;
  std::mutex lock_;
  std::vector<std::string> statuses_;
  std::function<void(const update::Updater::State&)> hook_;
  int slept_ms_ = 0;
};

// What the game folder holds after installing a release, VERSION included.
inline Tree ReleaseTree(const Release& release) {
  TempDir dir;
  WriteRelease(dir.path(), release);
  return Snapshot(dir.path());
}

}  // namespace testing_support
