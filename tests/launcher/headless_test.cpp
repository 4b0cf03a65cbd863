// The console update and repair end to end: the built launcher run with --update or --repair
// against feeds written by the publishing tool (umbravel-publish release, one run per version, as
// a publisher makes them) and served by Debian's nginx (HTTP, HTTPS with a test authority, a
// slowed-down server for a kill or a stop signal in mid-download) or by the scripted fault
// server. Each server is started and stopped by its test. Also the progress line's format, in
// process.
#include "launcher/headless.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "lang/lang.h"
#include "launcher/update/install/installed_version.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/feed.h"
#include "tests/support/game_tree.h"
#include "tests/support/nginx.h"
#include "tests/support/process.h"
#include "tests/support/publish.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

using update::Updater;

// Splits standard output into progress lines (they begin with a percentage) and the others.
struct Output {
  std::vector<std::string> progress, other;
};
Output Split(const std::string& out) {
  static const std::regex kProgress("^ {0,2}[0-9]{1,3}%  .*");
  Output split;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    (std::regex_match(line, kProgress) ? split.progress : split.other).push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return split;
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(game()); }

  std::string game() const { return dir_ / "game"; }
  std::string feed() const { return dir_ / "feed"; }

  void Publish(const std::vector<Release>& releases, const SigningKey& key = TestKey(),
               int64_t issued = 0) {
    std::string error;
    ASSERT_TRUE(PublishReleases(feed(), dir_ / "publishing", releases, key, issued, error))
        << error;
  }
  void StartNginx(const TestCa* ca = nullptr, int rate = 0) {
    std::string error;
    ASSERT_TRUE(nginx_.Start(feed(), dir_ / ("nginx-" + std::to_string(++nginx_runs_)), error,
                             ca, rate))
        << error;
  }
  // The three releases, the last with 1.5 MiB of noise (it does not compress, so its patch's
  // download takes a while from a slowed server), published; version 1 installed.
  std::vector<Release> PublishWithALargePatch() {
    std::vector<Release> releases = ThreeReleases();
    std::string noise(1536 * 1024, '\0');
    uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 23);
    releases[2].files["Data/music.ogg"] = noise;
    Publish(releases);
    WriteRelease(game(), releases[0]);
    return releases;
  }
  void ServeFeedFrom(FaultServer& server) {
    for (const auto& entry : std::filesystem::directory_iterator(feed())) {
      server.Put("/" + entry.path().filename().string(), ReadBytes(entry.path().string()));
    }
  }

  std::map<std::string, std::string> Env(const std::string& url) const {
    std::map<std::string, std::string> env = BaseEnv(dir_ / "home");
    env["UMBRAVEL_PACKAGE_ROOT"] = game();
    env["UMBRAVEL_UPDATE_URL"] = url;
    env["UMBRAVEL_UPDATE_PUBLIC_KEY"] = TestKey().public_hex;
    return env;
  }
  ProcessResult Launcher(const std::string& mode, const std::map<std::string, std::string>& env) {
    return RunProcess({LauncherExe(), mode}, env, "", 120);
  }

  TempDir dir_;
  Nginx nginx_;
  int nginx_runs_ = 0;
};

TEST_F(HeadlessTest, OutsideAPackageSaysWhatItNeeds) {
  std::map<std::string, std::string> env = BaseEnv(dir_ / "home");
  env["UMBRAVEL_PACKAGE_ROOT"] = "";
  for (const char* mode : {"--update", "--repair"}) {
    const ProcessResult r = Launcher(mode, env);
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_NE(r.err.find("launcher: --update needs UMBRAVEL_PACKAGE_ROOT (the game folder)\n"),
              std::string::npos)
        << r.err;
  }
}

// A mistyped game folder in a script is an error naming the folder, never "Up to date.".
TEST_F(HeadlessTest, AGameFolderThatDoesNotExistIsNamed) {
  std::map<std::string, std::string> env = Env("http://127.0.0.1:9");
  env["UMBRAVEL_PACKAGE_ROOT"] = dir_ / "no/such/dir";
  for (const char* mode : {"--update", "--repair"}) {
    const ProcessResult r = Launcher(mode, env);
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_TRUE(r.err.ends_with("There is no game folder at " + (dir_ / "no/such/dir") + "\n"))
        << mode << ": " << r.err;
  }
}

// The list changes between the check and the update (a mirror lagging, a release withdrawn):
// nothing is installed, so the run says "Up to date." with status 0, not 10 with an empty line.
TEST_F(HeadlessTest, AListThatRollsBackBeforeTheUpdateInstallsNothing) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  std::string error;
  const std::string rolled_back = dir_ / "rolled-back";
  ASSERT_TRUE(PublishReleases(rolled_back, dir_ / "publishing-2", {releases[0], releases[1]},
                              TestKey(), 4102444800, error))
      << error;
  WriteRelease(game(), releases[1]);
  FaultServer server;
  ASSERT_TRUE(server.ok());
  ServeFeedFrom(server);
  for (const char* name : {"/latest.json", "/latest.json.sig"}) {
    server.PutAfterNext(name, ReadBytes(rolled_back + name));
  }
  const ProcessResult r = Launcher("--update", Env(server.Url()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Installed version 2, latest 3\n  v3: Third release\nUp to date.\n");
  EXPECT_EQ(update::ReadInstalledVersion(game()), 2);
}

TEST_F(HeadlessTest, AFullInstallFromNothingOverNginx) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  StartNginx();
  const ProcessResult r = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 10) << r.err;
  const Output out = Split(r.out);
  const std::vector<std::string> other = {"Installed version 0, latest 3", "  v2: Second release",
                                          "  v3: Third release", "Updated to version 3"};
  EXPECT_EQ(out.other, other) << r.out;
  // A local install can end before the first 250 ms look at it: lines are not required here.
  for (size_t i = 1; i < out.progress.size(); ++i) {
    EXPECT_NE(out.progress[i], out.progress[i - 1]);  // a line is never repeated
  }
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "");
  EXPECT_FALSE(std::filesystem::exists(game() + "/.updater/downloads"));
  // Then there is nothing left to do.
  const ProcessResult again = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Installed version 3, latest 3\nUp to date.\n");
}

TEST_F(HeadlessTest, VersionOneToThreeByPatchesOverNginx) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[0]);
  StartNginx();
  const ProcessResult r = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 10) << r.err;
  EXPECT_EQ(Split(r.out).other.front(), "Installed version 1, latest 3");
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "");
  std::vector<std::string> asked;
  for (const AccessLine& line : nginx_.Access()) asked.push_back(line.path);
  // The check and then the update job each read the signed list; then only the two patches.
  EXPECT_EQ(asked, (std::vector<std::string>{"/latest.json", "/latest.json.sig", "/latest.json",
                                             "/latest.json.sig", "/patch-2.zip",
                                             "/patch-3.zip"}));
}

// The percentage of the console's lines is one fraction for the whole update: it never goes back
// (the job's every published state is checked in process: UpdateTest.TheFractionNeverGoesBack).
TEST_F(HeadlessTest, ThePrintedPercentageNeverGoesBack) {
  PublishWithALargePatch();
  StartNginx(nullptr, 512 * 1024);
  const ProcessResult r = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 10) << r.err;
  const Output out = Split(r.out);
  EXPECT_GE(out.progress.size(), 3u) << r.out;
  int last = -1;
  for (const std::string& line : out.progress) {
    const int percent = std::stoi(line);
    EXPECT_GE(percent, last) << r.out;
    last = percent;
  }
}

// A launcher started without waiting for it, so the test can kill it.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    const FILE* out = freopen(output.c_str(), "w", stdout);
    const FILE* err = freopen((output + ".err").c_str(), "w", stderr);
    if (out == nullptr || err == nullptr) _exit(127);
    testing_support::ExecWith(argv, env);
  }
  return pid;
}

TEST_F(HeadlessTest, ADownloadKilledMidArchiveIsResumedByTheNextRun) {
  const std::vector<Release> releases = PublishWithALargePatch();
  StartNginx(nullptr, 256 * 1024);
  const std::string part = game() + "/.updater/downloads/patch-3.zip.part";
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = Spawn({LauncherExe(), "--update"}, Env(nginx_.Url()), dir_ / "first.out");
  while (!(std::filesystem::exists(part) && std::filesystem::file_size(part) > 400 * 1024)) {
    ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const uint64_t kept = std::filesystem::file_size(part);
  // The console printed at most a few lines a second, each one new.
  const Output first = Split(ReadText(dir_ / "first.out"));
  EXPECT_FALSE(first.progress.empty());
  EXPECT_LE(first.progress.size(), 4 * seconds + 4);
  for (const std::string& line : first.progress) {
    EXPECT_NE(line.find("Downloading part "), std::string::npos) << line;
  }
  EXPECT_TRUE(std::filesystem::exists(game() + "/.updater/downloads/patch-2.zip"));
  EXPECT_EQ(update::ReadInstalledVersion(game()), 1);

  nginx_.Stop();
  StartNginx();  // full speed, with a fresh access log
  const ProcessResult r = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 10) << r.err;
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "");
  std::vector<AccessLine> archives;
  for (const AccessLine& line : nginx_.Access()) {
    if (line.path.rfind("/latest.json", 0) != 0) archives.push_back(line);
  }
  ASSERT_EQ(archives.size(), 1u);  // the finished patch-2.zip is not fetched again
  EXPECT_EQ(archives[0].path, "/patch-3.zip");
  EXPECT_EQ(archives[0].status, 206);
  EXPECT_EQ(archives[0].range, "bytes=" + std::to_string(kept) + "-");
}

// Ctrl-C (SIGINT), or SIGTERM from a service manager, in mid-download stops the job as the
// window's Stop does: one line naming the signal, the status a shell gives for it, the part
// file kept; the next update resumes the part with a range and installs. (The next repair
// starts its download again: its check finds the game up to date and clears the downloads.)
TEST_F(HeadlessTest, AStopSignalMidDownloadKeepsThePartForTheNextRun) {
  struct Case {
    const char* mode;
    int signal;
    int status;
    const char* line;  // the last line on standard error
    int next_status;   // of the next run
    bool resumed;      // the next run asks for the rest of the part only
  };
  const Case cases[] = {
      {"--update", SIGINT, 130,
       "launcher: stopped by SIGINT: Download paused: Update carries on where it stopped", 10,
       true},
      {"--update", SIGTERM, 143,
       "launcher: stopped by SIGTERM: Download paused: Update carries on where it stopped", 10,
       true},
      // The repair of a lost 1.5 MiB file takes its archive whole (it is under 4 MiB).
      {"--repair", SIGINT, 130, "launcher: stopped by SIGINT: Repair stopped", 0, false},
  };
  const std::vector<Release> releases = PublishWithALargePatch();
  const std::string part = game() + "/.updater/downloads/patch-3.zip.part";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + strsignal(c.signal));
    std::filesystem::remove_all(game());
    const bool repair = std::string(c.mode) == "--repair";
    WriteRelease(game(), releases[repair ? 2 : 0]);
    if (repair) std::filesystem::remove(game() + "/Data/music.ogg");
    nginx_.Stop();
    StartNginx(nullptr, 256 * 1024);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({LauncherExe(), c.mode}, Env(nginx_.Url()), dir_ / "first.out");
    while (!(std::filesystem::exists(part) && std::filesystem::file_size(part) > 400 * 1024)) {
      ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::string err = ReadText(dir_ / "first.out.err");
    ASSERT_TRUE(err.ends_with("\n")) << err;
    err.pop_back();
    EXPECT_EQ(err.substr(err.rfind('\n') + 1), c.line) << err;
    EXPECT_NE(ReadText(game() + "/launcher.log").find(c.line + std::strlen("launcher: ")),
              std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(part));
    const uint64_t kept = std::filesystem::file_size(part);
    EXPECT_GT(kept, 400u * 1024);
    EXPECT_EQ(update::ReadInstalledVersion(game()), repair ? 3 : 1);

    nginx_.Stop();
    StartNginx();  // full speed, with a fresh access log
    const ProcessResult r = Launcher(c.mode, Env(nginx_.Url()));
    EXPECT_EQ(r.status, c.next_status) << r.err;
    EXPECT_EQ(Split(r.out).other.back(), repair ? "Repaired 1 file" : "Updated to version 3");
    EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "");
    std::vector<AccessLine> archives;
    for (const AccessLine& line : nginx_.Access()) {
      if (line.path.ends_with(".zip")) archives.push_back(line);
    }
    ASSERT_EQ(archives.size(), 1u);  // patch-2.zip, if the run needs it, was finished and kept
    EXPECT_EQ(archives[0].path, "/patch-3.zip");
    if (!c.resumed) continue;
    EXPECT_EQ(archives[0].status, 206);
    EXPECT_EQ(archives[0].range, "bytes=" + std::to_string(kept) + "-");
  }
}

TEST_F(HeadlessTest, FaultsOfTheServerAreRetriedOrReported) {
  struct Case {
    const char* name;
    std::vector<Reply> script;  // for patch-3.zip
    bool remove = false;
    int status;
    const char* err_line;  // "" when the update succeeds
    size_t requests;       // of patch-3.zip
  };
  const Case cases[] = {
      {"connection dropped mid-archive", {{Fault::kDrop, 0, 100}}, false, 10, "", 2},
      {"range answered with the whole file", {{Fault::kDrop, 0, 100}, {Fault::kIgnoreRange}},
       false, 10, "", 2},
      {"503 once", {{Fault::kStatus, 503}}, false, 10, "", 2},
      {"wrong digest once", {{Fault::kCorrupt}}, false, 10, "", 2},
      {"wrong digest twice", {{Fault::kCorrupt}, {Fault::kCorrupt}}, false, 1,
       "patch-3.zip was damaged on the way: press Retry\n", 2},
      {"404", {}, true, 1, "The update server is missing a file (HTTP 404)\n", 1},
  };
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  for (const Case& c : cases) {
    std::filesystem::remove_all(game());
    WriteRelease(game(), releases[1]);
    FaultServer server;
    ASSERT_TRUE(server.ok());
    ServeFeedFrom(server);
    if (c.remove) server.Remove("/patch-3.zip");
    server.Script("/patch-3.zip", c.script);
    const ProcessResult r = Launcher("--update", Env(server.Url()));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(server.RequestsOf("/patch-3.zip").size(), c.requests) << c.name;
    if (c.status == 10) {
      EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "") << c.name;
      EXPECT_EQ(Split(r.out).other.back(), "Updated to version 3") << c.name;
    } else {
      EXPECT_TRUE(r.err.size() >= strlen(c.err_line) &&
                  r.err.compare(r.err.size() - strlen(c.err_line), std::string::npos,
                                c.err_line) == 0)
          << c.name << ": " << r.err;
      EXPECT_EQ(update::ReadInstalledVersion(game()), 2) << c.name;
    }
  }
}

TEST_F(HeadlessTest, AServerThatIsDownEndsOfflineWithStatusThree) {
  WriteRelease(game(), ThreeReleases()[0]);
  std::string url;
  {
    FaultServer gone;
    url = gone.Url();
  }
  for (const char* mode : {"--update", "--repair"}) {
    const ProcessResult r = Launcher(mode, Env(url));
    EXPECT_EQ(r.status, 3) << mode;
    EXPECT_EQ(r.out, "Installed version 1, latest 0\nCannot reach the update server\n") << mode;
  }
}

TEST_F(HeadlessTest, AListSignedByAnotherKeyIsRefusedAndNothingInstalled) {
  Publish(ThreeReleases(), KeyFromSeed(2));
  WriteRelease(game(), ThreeReleases()[0]);
  const Tree before = GameFiles(game());
  StartNginx();
  const std::map<std::string, std::string> env = Env(nginx_.Url());
  const ProcessResult r = Launcher("--update", env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Installed version 1, latest 0\n");
  EXPECT_NE(r.err.find("the update list's signature is wrong: not installing\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(FirstDifference(GameFiles(game()), before), "");
  // Signed by the configured key, the same feed installs.
  Publish(ThreeReleases());
  EXPECT_EQ(Launcher("--update", env).status, 10);
}

TEST_F(HeadlessTest, AListOlderThanOneSeenIsRefused) {
  Publish(ThreeReleases(), TestKey(), 200);
  WriteRelease(game(), ThreeReleases()[2]);
  StartNginx();
  EXPECT_EQ(Launcher("--update", Env(nginx_.Url())).status, 0);
  std::vector<Release> replayed = ThreeReleases();
  replayed.resize(2);
  Publish(replayed, TestKey(), 100);
  WriteRelease(game(), ThreeReleases()[0]);
  const Tree before = GameFiles(game());
  const ProcessResult r = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The update list is older than one already seen: not installing\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(FirstDifference(GameFiles(game()), before), "");
}

TEST_F(HeadlessTest, RepairPutsBackADeletedAndAChangedFile) {
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  WriteRelease(game(), releases[2]);
  std::filesystem::remove(game() + "/Data/c.txt");
  WriteText(game() + "/Data/b.txt", "bravo thre3\n");
  StartNginx();
  const ProcessResult r = Launcher("--repair", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 0) << r.err;
  const Output out = Split(r.out);
  EXPECT_EQ(out.other, (std::vector<std::string>{"Installed version 3, latest 3",
                                                 "Repaired 2 files"}))
      << r.out;
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "");
  std::vector<std::string> archives;
  for (const AccessLine& line : nginx_.Access()) {
    if (line.path.find(".zip") != std::string::npos) archives.push_back(line.path);
  }
  EXPECT_EQ(archives, (std::vector<std::string>{"/patch-2.zip", "/patch-3.zip"}));
  const ProcessResult again = Launcher("--repair", Env(nginx_.Url()));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Split(again.out).other.back(), "All 4 files are intact");
}

// A few small damaged files in a large archive cost their own bytes, not the archive's: the
// repair asks nginx for the archive's tail (its directory) and the broken entries, by range.
TEST_F(HeadlessTest, ARepairOfSmallFilesFetchesOnlyTheirRanges) {
  Release v1{1, {{"Data/a.txt", "alpha\n"}, {"Data/m.txt", "mike\n"}, {"Data/z.txt", "zulu\n"}},
             "", {}};
  uint32_t x = 777;
  for (int i = 0; i < 4; ++i) {
    std::string noise(1536 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 23);
    v1.files["Data/pack" + std::to_string(i) + ".ogg"] = noise;
  }
  Publish({v1});
  WriteRelease(game(), v1);
  const Tree intact = GameFiles(game());
  std::filesystem::remove(game() + "/Data/a.txt");
  WriteText(game() + "/Data/m.txt", "mike?\n");
  StartNginx();
  const ProcessResult r = Launcher("--repair", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Split(r.out).other,
            (std::vector<std::string>{"Installed version 1, latest 1", "Repaired 2 files"}))
      << r.out;
  EXPECT_EQ(FirstDifference(GameFiles(game()), intact), "");
  uint64_t archive_bytes = 0;
  int requests = 0;
  for (const AccessLine& line : nginx_.Access()) {
    if (line.path.find(".zip") == std::string::npos) continue;
    EXPECT_EQ(line.status, 206) << line.path << " " << line.range;
    archive_bytes += line.bytes;
    ++requests;
  }
  EXPECT_EQ(requests, 2);  // the tail, then both files' entries in one range
  EXPECT_GT(archive_bytes, 0u);
  EXPECT_LT(archive_bytes, 80000u);
}

TEST_F(HeadlessTest, HttpsWithThePublishersOwnAuthority) {
  TestCa ca;
  std::string error;
  ASSERT_TRUE(MakeTestCa(dir_ / "ca", ca, error)) << error;
  const std::vector<Release> releases = ThreeReleases();
  Publish(releases);
  StartNginx(&ca);
  ASSERT_EQ(nginx_.Url().rfind("https://", 0), 0u);
  // Without the authority the server's certificate is not trusted: nothing is fetched.
  const ProcessResult refused = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Download failed: "), std::string::npos) << refused.err;
  EXPECT_EQ(update::ReadInstalledVersion(game()), 0);
  // Named in update.ini, relative to the game folder.
  std::filesystem::copy_file(ca.ca_file, game() + "/publisher-ca.pem");
  WriteText(game() + "/update.ini", "ca_file = publisher-ca.pem\n");
  const ProcessResult r = Launcher("--update", Env(nginx_.Url()));
  EXPECT_EQ(r.status, 10) << r.err;
  std::filesystem::remove(game() + "/publisher-ca.pem");
  std::filesystem::remove(game() + "/update.ini");
  EXPECT_EQ(FirstDifference(GameFiles(game()), ReleaseTree(releases[2])), "");
}

TEST(ProgressLineTest, ShowsPercentStatusBytesRateAndTimeLeft) {
  Lang::SetCurrent("en");
  struct Case {
    Phase phase;
    std::string status;
    uint64_t done, total;
    double rate, seconds_left, fraction;
    const char* want;
  };
  const Case cases[] = {
      {Phase::Downloading, "Downloading part 1 of 2", 512, 2048, 0, -1, -1,
       " 25%  Downloading part 1 of 2  512 B of 2.0 KB"},
      {Phase::Downloading, "Downloading the update", 1 << 20, 4 << 20, 1 << 20, 3, -1,
       " 25%  Downloading the update  1.0 MB of 4.0 MB  1.0 MB/s  3 s left"},
      {Phase::Downloading, "Downloading the update", 1 << 20, 4 << 20, 0.4, 3, -1,
       " 25%  Downloading the update  1.0 MB of 4.0 MB"},
      {Phase::Verifying, "Checking 4 files", 4, 4, 0, -1, -1, "100%  Checking 4 files  4 B of 4 B"},
      {Phase::Installing, "", 0, 2, 0, -1, 0.5, " 50%  Installing"},
      {Phase::Installing, "Installing 1 of 9 files", 0, 2, 0, 75, 0.071,
       "  7%  Installing 1 of 9 files  1 min 15 s left"},
      {Phase::Downloading, "Downloading", 0, 0, 0, -1, -1, "  0%  Downloading  0 B of 0 B"},
      {Phase::Checking, "Checking for updates", 0, 0, 0, -1, -1, ""},
      {Phase::UpToDate, "", 0, 0, 0, -1, 1, ""},
  };
  for (const Case& c : cases) {
    Updater::State s;
    s.phase = c.phase;
    s.status = c.status;
    s.done = c.done;
    s.total = c.total;
    s.rate = c.rate;
    s.seconds_left = c.seconds_left;
    s.fraction = c.fraction;
    EXPECT_EQ(ProgressLine(s), c.want) << c.status;
  }
}

}  // namespace
}  // namespace testing_support
