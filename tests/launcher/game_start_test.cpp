/*
 * Runs the launcher's pre-start steps on real files in a temporary demo package and compares the
 * outcomes. Environment variables and LaunchChoices go in; PrepareToStart gives back a yes or a
 * message, and for the Original edition it also leaves a `classic` folder of links and settings,
 * which the tests then read from disk. The fixture makes a package and a known environment for
 * each of its tests, so tests share nothing, while steps inside one test build on each other.
 * TurnOffXbrz is tested on plain strings, and StartGame in a forked child.
 */
#include "launcher/game_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadText;
using testing_support::WriteText;

// A demo package written by the project's own generator, used as the game folder.
class GameStartTest : public ::testing::Test {
 protected:
  // The four overrides are cleared so that values from the developer's shell cannot steer a test.
  // With only the package root set, a test starts as an ordinary launch inside a package.
  void SetUp() override {
    ASSERT_TRUE(testing_support::MakeDemoPackage(root()));
    for (const char* name : {"UMBRAVEL_PLAY_SCRIPT", "UMBRAVEL_GAME_BINARY", "UMBRAVEL_RUN_DIR",
                             "UMBRAVEL_LAUNCHER_CONFIG"}) {
      env_.Unset(name);
    }
    env_.Set("UMBRAVEL_PACKAGE_ROOT", root());
  }
  std::string root() const { return dir_ / "package"; }
  std::string classic() const { return root() + "/classic"; }
  std::string data() const { return root() + "/game/Data"; }

  // lstat reads the link itself, not its target, so an unchanged number shows that a link was kept
  // rather than removed and made again. A path that cannot be read gives 0.
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // Members are destroyed in reverse order, so env_ goes first, while the directory its values
  // point into still exists.
  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
};

// What PrepareToStart decides: "may start", or its message.
std::string Outcome(const LaunchChoices& choices) {
  std::string message;
  return PrepareToStart(choices, message) ? "may start" : message;
}

// Only the edition differs from a default LaunchChoices, which the table below writes as {} for
// its Emberwake rows.
LaunchChoices Original() {
  LaunchChoices c;
  c.edition = kOriginal;
  return c;
}

TEST_F(GameStartTest, EachReasonTheGameCannotStart) {
  const std::string home = dir_ / "home";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;  // an empty value unsets
    LaunchChoices choices;
    std::string message;
  };
  // Each row is applied on top of the fixture's environment. The rows outside a package name a
  // play script that exists, so a missing script cannot be what decides them. The two with a run
  // folder differ in the edition alone.
  const Case cases[] = {
      {"play script missing", {{"UMBRAVEL_PLAY_SCRIPT", dir_ / "nothing.sh"}}, {},
       "Cannot find " + (dir_ / "nothing.sh")},
      {"play script is a folder", {{"UMBRAVEL_PLAY_SCRIPT", dir_.path()}}, {},
       "Cannot find " + dir_.path()},
      {"outside a package without a built game",
       {{"UMBRAVEL_PACKAGE_ROOT", ""}, {"UMBRAVEL_HOME", home},
        {"UMBRAVEL_PLAY_SCRIPT", root() + "/build_and_play.command"}},
       {}, "The game is not built yet"},
      {"outside a package, Emberwake with a run folder: no binary needed",
       {{"UMBRAVEL_PACKAGE_ROOT", ""}, {"UMBRAVEL_HOME", home}, {"UMBRAVEL_RUN_DIR", "/run"},
        {"UMBRAVEL_PLAY_SCRIPT", root() + "/build_and_play.command"}},
       {}, "may start"},
      {"outside a package, Original with a run folder still needs the binary",
       {{"UMBRAVEL_PACKAGE_ROOT", ""}, {"UMBRAVEL_HOME", home}, {"UMBRAVEL_RUN_DIR", "/run"},
        {"UMBRAVEL_PLAY_SCRIPT", root() + "/build_and_play.command"}},
       Original(), "The game is not built yet"},
      {"in a package, Emberwake", {}, {}, "may start"},
      {"in a package, Original with a missing game binary: a dangling link is fine",
       {{"UMBRAVEL_GAME_BINARY", dir_ / "not-built"}}, Original(), "may start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Belongs to one iteration: the last rows count on the fixture's package root, which earlier
    // rows unset.
    testing_support::ScopedEnv env;
    for (const auto& [name, value] : c.env) {
      if (value.empty()) env.Unset(name);
      else env.Set(name, value);
    }
    EXPECT_EQ(Outcome(c.choices), c.message);
  }
}

TEST_F(GameStartTest, OriginalFailuresNameTheFolder) {
  // The data is moved away and then back, so that the second half gets past the missing-data check
  // and reaches the making of the folder.
  fs::rename(data(), root() + "/game/Data.moved");
  EXPECT_EQ(Outcome(Original()), "The game's data is missing");
  fs::rename(root() + "/game/Data.moved", data());

  // This write needs the path to be free, so it also relies on the refused start above having left
  // no folder there.
  WriteText(classic(), "a file where the folder belongs");
  EXPECT_EQ(Outcome(Original()), "Cannot make " + classic());
}

TEST_F(GameStartTest, OriginalFolderLinksTheGameDataWithoutTheRemasteredArt) {
  // A second file in Ui shows that its files are linked one by one.
  WriteText(data() + "/Ui/Frame.png", "frame");
  ASSERT_EQ(Outcome(Original()), "may start");

  // read_symlink compares the stored target text, so the binary itself need not exist.
  EXPECT_EQ(fs::read_symlink(classic() + "/Umbravel"),
            root() + "/src/build/mac-release/bin/Umbravel");
  for (const char* name : {"Map", "Sound", "Text"}) {
    EXPECT_EQ(fs::read_symlink(classic() + "/Data/" + name), data() + "/" + name) << name;
  }
  // Ui must be a real folder, since one link to the whole of it would bring TitleWallpaper.png
  // along. symlink_status keeps a link to a folder from passing as one.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(classic() + "/Data/Ui")));
  EXPECT_EQ(fs::read_symlink(classic() + "/Data/Ui/Frame.png"), data() + "/Ui/Frame.png");
  // Without symlink_status, exists would follow a dangling link and report that nothing is there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(classic() + "/Data/Ui/TitleWallpaper.png")));
  EXPECT_EQ(ReadText(classic() + "/UserSet/UserOption.set"), "1\tSoundOn\n0\tUseXbrz\n80\tVolume\n");
  EXPECT_EQ(ReadText(classic() + "/UserSet/Display.ini"),
            ReadText(root() + "/game/UserSet/Display.ini"));
}

TEST_F(GameStartTest, OriginalFolderIsRepairedAtTheNextStart) {
  ASSERT_EQ(Outcome(Original()), "may start");
  const ino_t right_link = Inode(classic() + "/Data/Map");
  // A wrong link, the remastered art, and the player's own Original settings.
  fs::remove(classic() + "/Data/Sound");
  fs::create_symlink("/elsewhere", classic() + "/Data/Sound");
  WriteText(classic() + "/Data/Ui/TitleWallpaper.png", "art");
  fs::create_directories(classic() + "/Data2x");
  // The line has exactly the form TurnOffXbrz changes, so a second edit would show as a 0.
  WriteText(classic() + "/UserSet/UserOption.set", "\n1\tUseXbrz\n");

  ASSERT_EQ(Outcome(Original()), "may start");
  EXPECT_EQ(fs::read_symlink(classic() + "/Data/Sound"), data() + "/Sound");
  EXPECT_EQ(Inode(classic() + "/Data/Map"), right_link) << "a right link must stay untouched";
  EXPECT_FALSE(fs::exists(classic() + "/Data/Ui/TitleWallpaper.png"));
  EXPECT_FALSE(fs::exists(classic() + "/Data2x"));
  EXPECT_EQ(ReadText(classic() + "/UserSet/UserOption.set"), "\n1\tUseXbrz\n")
      << "the player's Original settings are never copied over or edited again";
}

TEST_F(GameStartTest, AFolderInTheWayFailsThatLinkButMakesTheOthers) {
  // A real folder with a file in it now stands where the Map link belongs.
  WriteText(classic() + "/Data/Map/keep.txt", "player's file");
  WriteText(classic() + "/Data2x/keep.txt", "player's file");
  EXPECT_EQ(Outcome(Original()), "Could not set up " + classic());
  EXPECT_EQ(ReadText(classic() + "/Data/Map/keep.txt"), "player's file");
  EXPECT_EQ(fs::read_symlink(classic() + "/Data/Sound"), data() + "/Sound");
  EXPECT_EQ(fs::read_symlink(classic() + "/Data/Text"), data() + "/Text");
  EXPECT_EQ(fs::read_symlink(classic() + "/Umbravel"),
            root() + "/src/build/mac-release/bin/Umbravel");
  EXPECT_TRUE(fs::exists(classic() + "/Data2x/keep.txt")) << "a non-empty Data2x stays";
}

// Every path below `folder` with what it is: a link and its target, a file and its bytes, or a
// folder. Links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // The sorted map makes two snapshots comparable whatever order the directory is read in. Keys
  // are full paths, so both must be of the same folder.
  std::map<std::string, std::string> tree;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    // The link's own status is needed here: a followed one would class a link as the file or
    // folder it leads to.
    const fs::file_status status = it->symlink_status();
    const std::string path = it->path().string();
    if (fs::is_symlink(status)) tree[path] = "link to " + fs::read_symlink(path).string();
    else if (fs::is_regular_file(status)) tree[path] = "file: " + ReadText(path);
    else tree[path] = "folder";
  }
  return tree;
}

// A link where the Original folder, its Data or its Data/Ui belongs, leading into the game's
// own data: preparing the folder replaces the link with a real folder and never writes or
// removes anything through it.
TEST_F(GameStartTest, LinksInTheOriginalFolderNeverReachTheGameData) {
  // In the second row `classic/Data/a.pak` is, through the link, this very file, so placing a link
  // there without first replacing `classic/Data` would hit the game's pack.
  WriteText(data() + "/a.pak", "the game's pack");
  const struct {
    const char* name;
    std::string link;
    std::string target;
  } cases[] = {
      {"the Original folder links to the game folder", classic(), root() + "/game"},
      {"its Data links to the game's Data", classic() + "/Data", data()},
      {"its Data/Ui links to the game's Ui", classic() + "/Data/Ui", data() + "/Ui"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes a link without following it, so clearing the previous row's folder leaves
    // the game's data alone.
    fs::remove_all(classic());
    fs::create_directories(fs::path(c.link).parent_path());
    fs::create_symlink(c.target, c.link);
    const auto game_before = Snapshot(root() + "/game");

    EXPECT_EQ(Outcome(Original()), "may start");
    EXPECT_EQ(Snapshot(root() + "/game"), game_before);
    // All three levels are checked in every row, because a link left at an upper level would make
    // those below it the game's own folders.
    for (const std::string& folder : {classic(), classic() + "/Data", classic() + "/Data/Ui"}) {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << folder;
    }
    EXPECT_EQ(fs::read_symlink(classic() + "/Data/a.pak"), data() + "/a.pak");
    EXPECT_FALSE(fs::exists(fs::symlink_status(classic() + "/Data/Ui/TitleWallpaper.png")));
  }
}

// The text is edited in place and the result tells whether it changed. A whole run of digits
// becomes a single 0, as 1234 does; in the row with x1, the first match is rejected and the valid
// 7 line after it is not tried.
TEST(TurnOffXbrz, OnlyAWholeLineWithDigitsChanges) {
  const struct {
    const char* before;
    const char* after;
    bool changed;
  } cases[] = {
      {"a\n1\tUseXbrz\n", "a\n0\tUseXbrz\n", true},
      {"a\n1234\tUseXbrz\nb\n", "a\n0\tUseXbrz\nb\n", true},
      {"1\tUseXbrz\n", "1\tUseXbrz\n", false},          // no line feed before the digits
      {"a\n\tUseXbrz\n", "a\n\tUseXbrz\n", false},      // no digits
      {"a\nx1\tUseXbrz\n", "a\nx1\tUseXbrz\n", false},  // digits not at the line's start
      {"a\n1\tUseXbrz", "a\n1\tUseXbrz", false},        // no line feed after the name
      {"a\n1\tUseXbrzExtra\n", "a\n1\tUseXbrzExtra\n", false},
      {"x1\tUseXbrz\n\n7\tUseXbrz\n", "x1\tUseXbrz\n\n7\tUseXbrz\n", false},  // first one decides
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(TurnOffXbrz(text), c.changed) << c.before;
    EXPECT_EQ(text, c.after);
  }
}

TEST_F(GameStartTest, StartGameSaysWhyTheShellCouldNotRun) {
  // One argument over the kernel's limit for a single string makes exec fail with E2BIG.
  LaunchSettings settings;
  settings.command = {root() + "/build_and_play.command", "0000000005"};
  // The string is 204,800 bytes; Linux allows 131,072 for one string with 4 KiB pages, and
  // environment strings count like arguments.
  settings.extra_environment = {{"UMBRAVEL_WEB_KEY", std::string(200 * 1024, 'k')}};
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // A successful exec would replace the test process, so the call is made in a child and its
  // message comes back through the pipe.
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string message = StartGame(settings);
    (void)!write(pipe_fds[1], message.data(), message.size());
    // _exit skips the exit handlers and buffered output the child inherited from the test runner.
    _exit(0);
  }
  // The parent's write end must be closed, or the read loop would never see the end of the pipe.
  close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(pipe_fds[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(message, "Could not start " + root() + "/build_and_play.command: Argument list too long");
}

}  // namespace
