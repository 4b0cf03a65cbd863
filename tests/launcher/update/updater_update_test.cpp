// The update job and Fetch against the scripted server: installs, labels, retries and their
// waits, digests, 404s, disk space, and stops while downloading, hashing and staging.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/game_tree.h"

namespace testing_support {
namespace {

using update::Updater;

class UpdateTest : public UpdaterTest {
 protected:
  void ExpectInstalled(const Release& release) {
    EXPECT_EQ(FirstDifference(Snapshot(game()), ReleaseTree(release)), "");
    EXPECT_EQ(update::ReadInstalledVersion(game()), release.version);
  }
};

TEST_F(UpdateTest, AFullInstallFromNothing) {
  std::vector<Release> releases = ThreeReleases();
  releases.resize(1);
  Publish(releases);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.installed, 1);
  EXPECT_EQ(s.latest, 1);
  EXPECT_TRUE(s.just_updated);
  EXPECT_EQ(s.outcome, "Updated to version 1");
  EXPECT_EQ(s.fraction, 1);
  EXPECT_EQ(s.done, 0u);
  EXPECT_EQ(s.total, 0u);
  EXPECT_TRUE(SawStatus("Downloading the update"));
  // Hashed as it arrived: no second read of the file, so no "Checking" stage.
  EXPECT_FALSE(SawStatus("Checking the update"));
  EXPECT_TRUE(SawStatus("Finishing up\u2026"));
  EXPECT_FALSE(std::filesystem::exists(Downloads()));
  ExpectInstalled(releases[0]);
}

TEST_F(UpdateTest, VersionOneToThreeByPatchesLabelsEachPart) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[0]);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "Updated to version 3");
  EXPECT_TRUE(SawStatus("Downloading part 1 of 2"));
  EXPECT_TRUE(SawStatus("Downloading part 2 of 2"));
  EXPECT_TRUE(SawStatus("Installing"));
  ExpectInstalled(releases[2]);
  EXPECT_TRUE(server_.RequestsOf("/full-1.zip").empty());
}

// One fraction for the whole update: every state the job publishes, from the first byte
// downloaded to the end of the commit, shows a fraction no lower than the one before.
TEST_F(UpdateTest, TheFractionNeverGoesBack) {
  std::vector<Release> releases = ThreeReleases();
  releases[2].files["Data/zeros.bin"] = std::string(4 << 20, '\0');
  Publish(releases);
  WriteRelease(game(), releases[0]);
  std::mutex lock;
  std::vector<std::pair<Phase, double>> seen;
  OnState([&](const Updater::State& s) {
    std::lock_guard<std::mutex> hold(lock);
    if (s.phase == Phase::Downloading || s.phase == Phase::Installing) {
      seen.emplace_back(s.phase, s.fraction);
    }
  });
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  std::lock_guard<std::mutex> hold(lock);
  double last = 0;
  bool downloading = false, installing = false;
  for (const auto& [phase, fraction] : seen) {
    EXPECT_GE(fraction, last) << "phase " << static_cast<int>(phase);
    EXPECT_LE(fraction, 1);
    last = fraction;
    downloading = downloading || phase == Phase::Downloading;
    installing = installing || phase == Phase::Installing;
  }
  EXPECT_TRUE(downloading);
  EXPECT_TRUE(installing);
  EXPECT_EQ(last, 1);  // the bar is full before the phase says up to date
}

// The player hears that the update is installed before the job removes what is left (the
// replaced files' backup, the downloads), which can take a while; a process that ends in between
// leaves them to the next check.
TEST_F(UpdateTest, TheResultIsSaidBeforeTheLeftoversGo) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[0]);
  const std::string backup = update::BackupDir(game());
  bool said = false, backup_then = false, downloads_then = false;
  OnState([&](const Updater::State& s) {
    if (s.phase != Phase::UpToDate || !s.just_updated || said) return;
    said = true;
    backup_then = std::filesystem::exists(backup);
    downloads_then = std::filesystem::exists(Downloads());
  });
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).phase, Phase::UpToDate);
  EXPECT_TRUE(said);
  EXPECT_TRUE(backup_then);
  EXPECT_TRUE(downloads_then);
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_FALSE(std::filesystem::exists(Downloads()));
  ExpectInstalled(releases[2]);

  // What a process ended right after the result would have left behind goes at the next check.
  WriteText(backup + "/Data/a.txt", "the old a\n");
  WriteText(Downloads() + "/patch-3.zip", "an archive already installed");
  OnState(nullptr);
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpToDate);
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_FALSE(std::filesystem::exists(Downloads()));
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, NothingToDoEndsUpToDateWithoutDownloading) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[2]);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate);
  EXPECT_EQ(s.latest, 3);
  EXPECT_FALSE(s.just_updated);
  EXPECT_EQ(server_.Requests().size(), 1u);  // latest.json only
}

TEST_F(UpdateTest, AFinishedArchiveInTheDownloadFolderIsNotFetchedAgain) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[0]);
  std::filesystem::create_directories(Downloads());
  std::filesystem::copy_file(feed_dir() + "/patch-2.zip", Downloads() + "/patch-2.zip");
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).phase, Phase::UpToDate);
  EXPECT_TRUE(server_.RequestsOf("/patch-2.zip").empty());
  EXPECT_EQ(server_.RequestsOf("/patch-3.zip").size(), 1u);
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, APartFileLargerThanTheArchiveStartsAgain) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[1]);
  std::filesystem::create_directories(Downloads());
  WriteBytes(Downloads() + "/patch-3.zip.part", std::string(feed_.archives["patch-3.zip"].size + 10, 'z'));
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).phase, Phase::UpToDate);
  const auto seen = server_.RequestsOf("/patch-3.zip");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].status, 416);
  EXPECT_EQ(seen[1].range, "");
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, A404EndsTheJobAtOnceWithoutRetries) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[0]);
  server_.Remove("/patch-3.zip");
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "The update server is missing a file (HTTP 404)");
  EXPECT_EQ(server_.RequestsOf("/patch-3.zip").size(), 1u);
  EXPECT_EQ(SleptMs(), 0);
  EXPECT_EQ(update::ReadInstalledVersion(game()), 1);
}

TEST_F(UpdateTest, DroppedConnectionsWaitOneTwoFourEightSixteenSecondsAndResume) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[1]);
  const uint64_t size = feed_.archives["patch-3.zip"].size;
  ASSERT_GT(size, 60u);
  std::vector<Reply> drops;
  for (int i = 0; i < 5; ++i) drops.push_back({Fault::kDrop, 0, 10});
  server_.Script("/patch-3.zip", drops);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  for (int wait : {1, 2, 4, 8, 16}) {
    EXPECT_TRUE(SawStatus("Connection lost; trying again in " + std::to_string(wait) + " s"))
        << wait;
  }
  EXPECT_EQ(SleptMs(), 31000);
  // The kept bytes are hashed before each resumed transfer, so the digest still needs no
  // second read of the whole file.
  EXPECT_FALSE(SawStatus("Checking the update"));
  const auto seen = server_.RequestsOf("/patch-3.zip");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].range, "");
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].range, "bytes=" + std::to_string(10 * i) + "-") << i;
  }
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, DropsBeyondTheRetriesFailWithTheTransfersMessage) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[1]);
  server_.Script("/patch-3.zip", std::vector<Reply>(6, {Fault::kDrop, 0, 1}));
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error.rfind("Download failed: ", 0), 0u) << s.error;
  EXPECT_EQ(server_.RequestsOf("/patch-3.zip").size(), 6u);
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

TEST_F(UpdateTest, AServerErrorAndARangeAnsweredWholeAreRetried) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[1]);
  server_.Script("/patch-3.zip",
                 {{Fault::kStatus, 503}, {Fault::kDrop, 0, 20}, {Fault::kIgnoreRange}});
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  const auto seen = server_.RequestsOf("/patch-3.zip");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].range, "bytes=20-");
  EXPECT_EQ(seen[2].status, 200);
  EXPECT_FALSE(SawStatus("Checking the update")) << "the digest starts over with the file";
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, AWrongDigestOnceIsFetchedAgain) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[1]);
  server_.Script("/patch-3.zip", {{Fault::kCorrupt}});
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).phase, Phase::UpToDate);
  // The damage was caught by the digest taken as the bytes arrived.
  EXPECT_FALSE(SawStatus("Checking the update"));
  const auto seen = server_.RequestsOf("/patch-3.zip");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].range, "");  // the damaged file was deleted, not resumed
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, AWrongDigestTwiceFails) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[1]);
  server_.Script("/patch-3.zip", {{Fault::kCorrupt}, {Fault::kCorrupt}});
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "patch-3.zip was damaged on the way: press Retry");
  EXPECT_FALSE(std::filesystem::exists(Downloads() + "/patch-3.zip.part"));
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

TEST_F(UpdateTest, TooLittleDiskSpaceFailsBeforeDownloading) {
  // A list that claims 1 GiB: the space is checked before a byte of it is asked for.
  const std::string list = R"({"latest": 2, "patches": [{"version": 2, "archives": [
      {"file": "big.zip", "size": 1073741824,
       "sha256": "0000000000000000000000000000000000000000000000000000000000000000"}]}]})";
  server_.Put("/latest.json", list);
  WriteRelease(game(), ThreeReleases()[0]);
  struct Case {
    uint64_t free;
    Phase phase;
    const char* error;
  };
  // What is refused is what is said: 3 x 1 GiB and the 64 MiB kept to spare.
  const Case cases[] = {
      {3ull << 30, Phase::Failed, "Not enough disk space: the update needs about 3.06 GB free"},
      {(3ull << 30) + (64ull << 20) - 1, Phase::Failed,
       "Not enough disk space: the update needs about 3.06 GB free"},
  };
  for (const Case& c : cases) {
    sys_.hooks().free_space = ([&](const std::string& folder, uint64_t& bytes) {
      EXPECT_EQ(folder, game());
      bytes = c.free;
      return true;
    });
    NewUpdater();
    const Updater::State s = Run(&Updater::Update);
    EXPECT_EQ(s.phase, c.phase) << c.free;
    EXPECT_EQ(s.error, c.error) << c.free;
  }
  EXPECT_TRUE(server_.RequestsOf("/big.zip").empty());
  // Enough room (3 x 1 GiB + 64 MiB): the download starts, and meets a missing file.
  sys_.hooks().free_space = ([](const std::string&, uint64_t& bytes) {
    bytes = (3ull << 30) + (64ull << 20);
    return true;
  });
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).error, "The update server is missing a file (HTTP 404)");
  // Space that cannot be read does not stop the update.
  sys_.hooks().free_space = ([](const std::string&, uint64_t&) { return false; });
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).error, "The update server is missing a file (HTTP 404)");
}

// A download folder that cannot be made (a read-only game folder; here a file in the way of the
// work folder, since the tests may run as root) is named with the system's reason, not reported
// as a part file that does not exist.
TEST_F(UpdateTest, ADownloadFolderThatCannotBeMadeIsNamed) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[1]);
  WriteText(game() + "/.updater", "in the way\n");
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "Cannot write " + game() + "/.updater/downloads (Not a directory)");
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

TEST_F(UpdateTest, AStopWhileDownloadingPausesAndTheNextUpdateResumes) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[1]);
  server_.Script("/patch-3.zip", {{Fault::kSlow, 0, 8}});
  NewUpdater();
  OnState([this](const Updater::State& s) {
    if (s.phase == Phase::Downloading && s.done > 32) updater_->Cancel();
  });
  Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpdateAvailable);
  EXPECT_EQ(s.outcome, "Download paused: Update carries on where it stopped");
  EXPECT_EQ(s.status, "");
  EXPECT_EQ(s.rate, 0);
  const int64_t kept = std::filesystem::file_size(Downloads() + "/patch-3.zip.part");
  EXPECT_GT(kept, 32);
  OnState(nullptr);
  s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(server_.RequestsOf("/patch-3.zip").back().range, "bytes=" + std::to_string(kept) + "-");
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, AStopWhileHashingDeletesTheFileAndPauses) {
  // An archive above 1 MiB, so hashing reports progress between its chunks; found complete in
  // the downloads from an earlier run, so it is read to be hashed.
  std::vector<Release> releases = ThreeReleases();
  std::string big(3 << 20, '\0');
  uint32_t x = 99;
  for (char& c : big) c = static_cast<char>((x = x * 1103515245 + 12345) >> 23);
  releases[2].files["Data/big.bin"] = big;
  Publish(releases);
  WriteRelease(game(), releases[1]);
  std::filesystem::create_directories(Downloads());
  std::filesystem::copy_file(feed_dir() + "/patch-3.zip", Downloads() + "/patch-3.zip");
  sys_.hooks().clock = ([] {
    static double now = 0;
    return now += 1;  // every report is due
  });
  NewUpdater();
  OnState([this](const Updater::State& s) {
    if (s.status.rfind("Checking the update (", 0) == 0) updater_->Cancel();
  });
  const Updater::State s = Run(&Updater::Update);
  sys_.hooks().clock = nullptr;
  EXPECT_EQ(s.phase, Phase::UpdateAvailable);
  EXPECT_EQ(s.outcome, "Download paused: Update carries on where it stopped");
  EXPECT_FALSE(std::filesystem::exists(Downloads() + "/patch-3.zip.part"));
  EXPECT_FALSE(std::filesystem::exists(Downloads() + "/patch-3.zip"));
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

TEST_F(UpdateTest, AStopWhileStagingChangesNothing) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[0]);
  const Tree before = Snapshot(game());
  NewUpdater();
  OnState([this](const Updater::State& s) {
    if (s.phase == Phase::Installing) updater_->Cancel();
  });
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpdateAvailable);
  EXPECT_EQ(s.outcome, "Update stopped before anything changed");
  EXPECT_EQ(s.fraction, -1);
  EXPECT_EQ(FirstDifference(Snapshot(game()), before), "");
  EXPECT_FALSE(std::filesystem::exists(game() + "/.updater/stage"));
  // The downloads stay: the next update installs without fetching them again.
  OnState(nullptr);
  EXPECT_EQ(Run(&Updater::Update).phase, Phase::UpToDate);
  EXPECT_EQ(server_.RequestsOf("/patch-2.zip").size(), 1u);
  ExpectInstalled(releases[2]);
}

TEST_F(UpdateTest, ADamagedArchiveWithTheRightDigestCannotBeUnpacked) {
  // The list vouches for bytes that are no zip: the digest passes, the stage refuses them.
  const std::string junk = "not a zip archive at all";
  server_.Put("/junk.zip", junk);
  server_.Put("/latest.json", R"({"latest": 2, "patches": [{"version": 2, "archives": [
      {"file": "junk.zip", "size": )" + std::to_string(junk.size()) + R"(, "sha256": ")" +
                                  update::Sha256Hex(junk) + R"("}]}]})");
  WriteRelease(game(), ThreeReleases()[0]);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error.rfind("The update could not be unpacked: ", 0), 0u) << s.error;
  EXPECT_EQ(update::ReadInstalledVersion(game()), 1);
}

}  // namespace
// A disk that refuses the download is no lost connection: no waits, no second attempt, and the
// cause is named. The part file here leads to /dev/full, whose every write fails with ENOSPC.
TEST_F(UpdateTest, AFullDiskEndsAtOnceWithTheCause) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[1]);
  std::filesystem::create_directories(Downloads());
  std::filesystem::create_symlink("/dev/full", Downloads() + "/patch-3.zip.part");
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "Cannot write " + Downloads() + "/patch-3.zip.part (No space left on device)");
  EXPECT_EQ(server_.RequestsOf("/patch-3.zip").size(), 1u);
  EXPECT_EQ(SleptMs(), 0);
  EXPECT_FALSE(SawStatus("Connection lost; trying again in 1 s"));
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

// What unpacks counts too: with the archives downloaded, the stage needs what they hold.
TEST_F(UpdateTest, TooLittleSpaceForWhatTheArchivesUnpackChangesNothing) {
  std::vector<Release> releases = ThreeReleases();
  releases[2].files["Data/big.bin"] = std::string(3 << 20, '\0');  // 3 MiB, a few KiB zipped
  Publish(releases);
  WriteRelease(game(), releases[1]);
  sys_.hooks().free_space = ([](const std::string&, uint64_t& bytes) {
    bytes = 66ull << 20;  // enough for the downloads, not for 3 MiB + 64 MiB unpacked
    return true;
  });
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "Not enough disk space: the update needs about 67.0 MB free");
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

// Retries and the offline rule decide on what failed, never on the translated text: a
// translation that begins with the file's name (natural in Korean or Japanese) once turned
// every retry off, and one without "HTTP" made a server error a failure instead of offline.
TEST_F(UpdateTest, TranslationsDoNotChangeRetriesOrTheOfflineRule) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[1]);
  Lang::SetCurrent("ko");
  Lang::LoadStats stats;
  Lang::ParseInto("launcher.Updater.cannot_write\t%s \xEC\x93\xB0\xEA\xB8\xB0 \xEC\x8B\xA4\xED\x8C\xA8\n"
                  "launcher.Updater.the_update_server_answered_http\t\xEC\x84\x9C\xEB\xB2\x84 \xEC\x9D\x91\xEB\x8B\xB5 %s\n",
                  stats);
  ASSERT_EQ(stats.translations, 2u);
  server_.Script("/patch-3.zip", {{Fault::kStatus, 503}});
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Update).phase, Phase::UpToDate);
  EXPECT_EQ(server_.RequestsOf("/patch-3.zip").size(), 2u);

  server_.Script("/latest.json", {{Fault::kStatus, 503}});
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::Offline);
  Lang::SetCurrent("en");
  Lang::Clear();
}

}  // namespace testing_support
