// The built launcher copied into an app bundle and run as a player's system would run it: the
// hand-over to a newer app copy in the game folder, and the start-up without one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BaseEnv;
using testing_support::LauncherExe;
using testing_support::ProcessResult;
using testing_support::ReadText;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteText;

const std::vector<std::string> kArguments = {"--dry-run", "--version", "original", "--desktop",
                                             "1920x1080"};

std::string Plist(const std::string& build) {
  return "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleVersion</key>\n\t<string>" + build +
         "</string>\n</dict>\n</plist>\n";
}

// What the recorder script saw: its $0 and arguments, and its environment.
struct Record {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
};

Record ReadRecord(const std::string& path) {
  Record record;
  std::istringstream in(ReadText(path));
  std::string line;
  bool in_env = false;
  while (std::getline(in, line)) {
    if (line == "--- environment") {
      in_env = true;
    } else if (!in_env) {
      record.argv.push_back(line);
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      record.env[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return record;
}

// An older app (build 1234) at <tmp>/Apps/Umbravel Emberwake.app holding a copy of the built
// launcher, and an empty home folder.
class AppBundle : public testing::Test {
 protected:
  AppBundle() {
    fs::create_directories(contents_ + "/MacOS");
    fs::copy_file(LauncherExe(), launcher_);
    WriteText(contents_ + "/Info.plist", Plist("1234"));
    WriteText(contents_ + "/Resources/update.ini", "[update]\nfeed=https://example/bundle\n");
    fs::create_directories(home_);
  }

  // Puts an app copy in `root` with the given build (none: no Info.plist) whose launcher only
  // records how it was started. Returns that launcher's path.
  std::string PlaceRecorderCopy(const std::string& root, const char* build,
                                bool executable = true) {
    const std::string copy = root + "/app/Umbravel Emberwake.app/Contents";
    if (build) WriteText(copy + "/Info.plist", Plist(build));
    WriteText(copy + "/MacOS/Umbravel", "the game");
    const std::string recorder = copy + "/MacOS/UmbravelLauncher";
    WriteText(recorder, "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$@\"; echo '--- environment'; env; }"
                        " > '" + record_ + "'\n");
    if (executable) fs::permissions(recorder, fs::perms::owner_all | fs::perms::group_read);
    return recorder;
  }

  std::map<std::string, std::string> Env() const { return BaseEnv(home_); }

  ProcessResult Run(const std::map<std::string, std::string>& env) const {
    std::vector<std::string> argv{launcher_};
    argv.insert(argv.end(), kArguments.begin(), kArguments.end());
    return RunProcess(argv, env, "", 120);
  }

  // The launcher went on with its own dry run in `root`, having said only `said_first` before
  // its start line, with the bundle's paths published (or the player's `play_script`) and the
  // bundle's update.ini copied there.
  void ExpectStartedHere(const ProcessResult& result, const std::string& root,
                         const std::string& said_first = "",
                         const std::string& play_script = "") const {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(record_)) << "the recorder ran";
    EXPECT_EQ(result.err, said_first + "launcher: start: folder " + root + "\n");
    EXPECT_TRUE(result.out.starts_with("UMBRAVEL_RUN_DIR=" + root + "/classic ")) << result.out;
    const std::string script = play_script.empty() ? contents_ + "/Resources/play.sh" : play_script;
    EXPECT_NE(result.out.find(" " + script + " "), std::string::npos) << result.out;
    EXPECT_EQ(ReadText(root + "/update.ini"), ReadText(contents_ + "/Resources/update.ini"));
  }

  TempDir dir_;
  const std::string contents_ = dir_ / "Apps/Umbravel Emberwake.app/Contents";
  const std::string launcher_ = contents_ + "/MacOS/UmbravelLauncher";
  const std::string home_ = dir_ / "home";
  const std::string game_folder_ = home_ + "/Library/Application Support/Umbravel Emberwake";
  const std::string record_ = dir_ / "record";
};

TEST_F(AppBundle, ANewerCopyTakesOverWithTheSameArgumentsAndItsOwnPaths) {
  for (const bool player_root : {false, true}) {
    SCOPED_TRACE(player_root ? "UMBRAVEL_PACKAGE_ROOT set by the player"
                             : "the home's game folder");
    fs::remove(record_);
    const std::string root = player_root ? dir_ / "player-root" : game_folder_;
    const std::string recorder = PlaceRecorderCopy(root, "1235");
    auto env = Env();
    // Paths into the older bundle, as a game started by it would pass on to a launcher.
    env["UMBRAVEL_PLAY_SCRIPT"] = contents_ + "/Resources/play.sh";
    env["UMBRAVEL_GAME_BINARY"] = contents_ + "/MacOS/Umbravel";
    env["UMBRAVEL_LAUNCHER_ART"] = contents_ + "/Resources/launcher";
    if (player_root) env["UMBRAVEL_PACKAGE_ROOT"] = root;

    const ProcessResult result = Run(env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "launcher: handing over to the updated app " + recorder + "\n");
    EXPECT_EQ(result.out, "");  // the older launcher's dry run never happened
    const Record record = ReadRecord(record_);
    std::vector<std::string> expected_argv{recorder};
    expected_argv.insert(expected_argv.end(), kArguments.begin(), kArguments.end());
    EXPECT_EQ(record.argv, expected_argv);
    for (const char* name :
         {"UMBRAVEL_PLAY_SCRIPT", "UMBRAVEL_GAME_BINARY", "UMBRAVEL_LAUNCHER_ART"}) {
      EXPECT_EQ(record.env.count(name), 0u) << name;
    }
    ASSERT_EQ(record.env.count("HOME"), 1u);
    EXPECT_EQ(record.env.at("HOME"), home_);
    if (player_root) {
      ASSERT_EQ(record.env.count("UMBRAVEL_PACKAGE_ROOT"), 1u);
      EXPECT_EQ(record.env.at("UMBRAVEL_PACKAGE_ROOT"), root);
    } else {
      EXPECT_EQ(record.env.count("UMBRAVEL_PACKAGE_ROOT"), 0u);
    }
  }
}

TEST_F(AppBundle, WithoutANewerReadableCopyTheBundleStartsItself) {
  struct Case {
    const char* name;
    const char* copy_build;  // nullptr: no app copy at all; "": a copy without Info.plist
    bool player_root;
  } cases[] = {
      {"no copy", nullptr, false},
      {"copy of the same build", "1234", false},
      {"copy of an older build", "1200", false},
      {"copy without Info.plist", "", false},
      {"copy without a readable number", "12a", false},
      {"same build in the player's root", "1234", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record_);
    const std::string root = c.player_root ? dir_ / "player-root" : game_folder_;
    fs::remove_all(home_ + "/Library");
    fs::remove_all(dir_ / "player-root");
    if (c.copy_build) PlaceRecorderCopy(root, *c.copy_build ? c.copy_build : nullptr);
    auto env = Env();
    if (c.player_root) env["UMBRAVEL_PACKAGE_ROOT"] = root;
    ExpectStartedHere(Run(env), root);
    if (c.player_root) {
      EXPECT_FALSE(fs::exists(game_folder_));
    }
  }
}

TEST_F(AppBundle, AnUnreadableInfoPlistInTheCopyIsNoReasonToHandOver) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  PlaceRecorderCopy(game_folder_, "1235");
  fs::permissions(game_folder_ + "/app/Umbravel Emberwake.app/Contents/Info.plist",
                  fs::perms::none);
  ExpectStartedHere(Run(Env()), game_folder_);
}

TEST_F(AppBundle, AFailedHandOverSaysWhyAndKeepsThePlayersPaths) {
  const std::string copy_launcher = PlaceRecorderCopy(game_folder_, "1235", false);
  auto env = Env();
  env["UMBRAVEL_PLAY_SCRIPT"] = "/opt/player/play.sh";
  // Had the player's script stayed removed, the bundle's would have been published instead.
  ExpectStartedHere(Run(env), game_folder_,
                    "launcher: handing over to the updated app " + copy_launcher + "\n" +
                        "launcher: could not start the updated app (Permission denied)\n",
                    "/opt/player/play.sh");
}

// The newer launcher starts from the beginning inside the copy, finds itself there and runs.
TEST_F(AppBundle, TheNewerLauncherRunsWithoutHandingOverAgain) {
  const std::string copy = game_folder_ + "/app/Umbravel Emberwake.app/Contents";
  fs::create_directories(copy + "/MacOS");
  fs::copy_file(LauncherExe(), copy + "/MacOS/UmbravelLauncher");
  WriteText(copy + "/MacOS/Umbravel", "the game");
  WriteText(copy + "/Info.plist", Plist("1235"));
  WriteText(copy + "/Resources/update.ini", "[update]\nfeed=https://example/newer\n");

  const ProcessResult result = Run(Env());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "launcher: handing over to the updated app " + copy +
                            "/MacOS/UmbravelLauncher\nlauncher: start: folder " + game_folder_ +
                            "\n");
  EXPECT_NE(result.out.find(" " + copy + "/Resources/play.sh "), std::string::npos)
      << result.out;
  EXPECT_EQ(ReadText(game_folder_ + "/update.ini"), "[update]\nfeed=https://example/newer\n");
}

TEST_F(AppBundle, AGameFolderThatCannotBeMadeIsSaidAndTheStartGoesOn) {
  WriteText(home_ + "/Library", "a file in the way");
  const ProcessResult result = Run(Env());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("launcher: cannot make the game folder " + game_folder_ +
                                     "\nlauncher: start: folder " + game_folder_ + "\n"))
      << result.err;
  EXPECT_NE(result.out.find(" " + contents_ + "/Resources/play.sh "), std::string::npos)
      << result.out;
}

}  // namespace
