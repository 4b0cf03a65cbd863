// The update panel in the real window on a private X server, against feeds made with the
// publishing tool and served by Debian's nginx: scripts wait for each phase, take a picture in
// it and click Update, Pause, Update again and "Repair files" as a player would.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "launcher/update/install/installed_version.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/game_tree.h"
#include "tests/support/nginx.h"
#include "tests/support/process.h"
#include "tests/support/publish.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace testing_support {
namespace {

// Version 2 brings 1.5 MB that does not compress, so a slowed server keeps it downloading.
std::vector<Release> TwoReleases() {
  std::vector<Release> releases = ThreeReleases();
  releases.resize(2);
  std::string noise(1536 * 1024, '\0');
  uint32_t x = 777;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 23);
  releases[1].files["Data/music.ogg"] = noise;
  return releases;
}

class UpdateWindowTest : public XvfbSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb().ok()) << xvfb().error();
    std::string error;
    ASSERT_TRUE(PublishReleases(feed(), dir_ / "publishing", releases_, TestKey(), 0, error))
        << error;
    env_ = BaseEnv(dir_ / "home");
    env_["UMBRAVEL_PACKAGE_ROOT"] = game();
    env_["UMBRAVEL_UPDATE_PUBLIC_KEY"] = TestKey().public_hex;
    env_["ASAN_OPTIONS"] = "detect_leaks=0";  // as in the other window runs (script_test.cpp)
  }

  std::string game() const { return dir_ / "game"; }
  std::string feed() const { return dir_ / "feed"; }
  std::string Picture(const std::string& name) const { return dir_ / (name + ".png"); }

  void Serve(int rate = 0) {
    std::string error;
    ASSERT_TRUE(nginx_.Start(feed(), dir_ / "nginx", error, nullptr, rate)) << error;
    env_["UMBRAVEL_UPDATE_URL"] = nginx_.Url();
  }
  ProcessResult Run(const std::string& script) {
    return RunProcess({LauncherExe(), "--desktop", "1920x1080", "--script", script}, env_,
                      dir_.path(), 240);
  }
  // Each named picture was taken, whole.
  void ExpectPictures(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      EXPECT_TRUE(std::filesystem::exists(Picture(name))) << name;
      if (std::filesystem::exists(Picture(name))) {
        EXPECT_GT(std::filesystem::file_size(Picture(name)), 10000u) << name;
      }
    }
  }
  std::vector<AccessLine> ArchiveRequests() const {
    std::vector<AccessLine> archives;
    for (const AccessLine& line : nginx_.Access()) {
      if (line.path.find(".zip") != std::string::npos) archives.push_back(line);
    }
    return archives;
  }

  TempDir dir_;
  const std::vector<Release> releases_ = TwoReleases();
  std::map<std::string, std::string> env_;
  Nginx nginx_;
};

TEST_F(UpdateWindowTest, UpdatePauseAndUpdateAgainResumesTheDownload) {
  WriteRelease(game(), releases_[0]);
  Serve(256 * 1024);
  const std::string p = dir_ / "";
  const ProcessResult r = Run(
      "waitfor:available; capture:" + p + "available.png; update;"
      "waitfor:downloading,300000; capture:" + p + "downloading.png; update;"
      "waitfor:available; capture:" + p + "paused.png; update;"
      "waitfor:uptodate; capture:" + p + "complete.png; quit");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
  ExpectPictures({"available", "downloading", "paused", "complete"});
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases_[1])), "");
  // Paused mid-archive, then resumed from where it stopped.
  const std::vector<AccessLine> archives = ArchiveRequests();
  ASSERT_EQ(archives.size(), 2u);
  EXPECT_EQ(archives[0].path, "/patch-2.zip");
  EXPECT_EQ(archives[1].path, "/patch-2.zip");
  EXPECT_EQ(archives[1].status, 206);
  EXPECT_EQ(archives[1].range.rfind("bytes=", 0), 0u) << archives[1].range;
  EXPECT_NE(archives[1].range, "bytes=0-");
}

TEST_F(UpdateWindowTest, RepairFilesPutsBackADamagedFile) {
  WriteRelease(game(), releases_[1]);
  WriteText(game() + "/Data/b.txt", "bravo damaged\n");
  std::filesystem::remove(game() + "/Data/c.txt");
  Serve();
  const std::string p = dir_ / "";
  const ProcessResult r = Run("waitfor:uptodate; capture:" + p + "offered.png; repair; wait:300;"
                              "waitfor:uptodate; capture:" + p + "repaired.png; quit");
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectPictures({"offered", "repaired"});
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases_[1])), "");
  EXPECT_FALSE(ArchiveRequests().empty());
}

TEST_F(UpdateWindowTest, OfflineAndFailedChecksStillLetThePlayerIn) {
  WriteRelease(game(), releases_[0]);
  Serve();
  const struct {
    const char* phase;
    const char* url;  // empty: the feed's server
    const char* key;  // empty: the feed's key
  } cases[] = {
      {"offline", "http://127.0.0.1:1", ""},
      {"error", "", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    env_["UMBRAVEL_UPDATE_URL"] = *c.url ? c.url : nginx_.Url();
    env_["UMBRAVEL_UPDATE_PUBLIC_KEY"] = *c.key ? c.key : TestKey().public_hex;
    const ProcessResult r = Run(std::string("waitfor:") + c.phase + "; capture:" +
                                Picture(c.phase) + "; quit");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectPictures({c.phase});
    EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases_[0])), "");
  }
  // Retry after a failed check (nothing is known to be due) checks again: the list is asked for
  // a second time, and nothing is downloaded.
  const size_t before = nginx_.Access().size();
  const ProcessResult retry = Run("waitfor:error; start; wait:300; waitfor:error; quit");
  EXPECT_EQ(retry.status, 0) << retry.err;
  std::vector<std::string> asked;
  const std::vector<AccessLine> access = nginx_.Access();
  for (size_t i = before; i < access.size(); ++i) asked.push_back(access[i].path);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/latest.json"), 2) << ::testing::PrintToString(asked);
  EXPECT_TRUE(ArchiveRequests().empty());
}

// An update that brings a newer copy of the whole app: once it is installed, the window (running
// from an older bundle) hands the process over to the copy, with the same arguments.
TEST_F(UpdateWindowTest, AfterAnUpdateTheWindowHandsOverToTheNewerApp) {
  namespace fs = std::filesystem;
  auto plist = [](const char* build) {
    return std::string("<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleVersion</key>\n\t<string>") +
           build + "</string>\n</dict>\n</plist>\n";
  };
  const std::string contents = dir_ / "Apps/Umbravel Emberwake.app/Contents";
  const std::string older = contents + "/MacOS/UmbravelLauncher";
  fs::create_directories(contents + "/MacOS");
  fs::copy_file(LauncherExe(), older);
  WriteText(contents + "/Info.plist", plist("1234"));

  const std::string record = dir_ / "record";
  const std::string copy = "app/Umbravel Emberwake.app/Contents";
  std::vector<Release> releases = TwoReleases();
  releases[1].files[copy + "/Info.plist"] = plist("1235");
  releases[1].files[copy + "/MacOS/Umbravel"] = "the newer game\n";
  releases[1].files[copy + "/MacOS/UmbravelLauncher"] =
      "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record + "'\n";
  releases[1].executables = {copy + "/MacOS/UmbravelLauncher"};
  std::string error;
  ASSERT_TRUE(PublishReleases(feed(), dir_ / "publishing", releases, TestKey(), 0, error)) << error;
  WriteRelease(game(), releases[0]);
  Serve();
  const std::string script = "waitfor:available; update; waitfor:uptodate; wait:3000; quit";
  const ProcessResult r =
      RunProcess({older, "--desktop", "1920x1080", "--script", script}, env_, dir_.path(), 240);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string newer = game() + "/" + copy + "/MacOS/UmbravelLauncher";
  EXPECT_NE(r.err.find("launcher: handing over to the updated app " + newer + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadText(record),
            newer + "\n--desktop\n1920x1080\n--script\n" + script + "\n");
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

}  // namespace
}  // namespace testing_support
