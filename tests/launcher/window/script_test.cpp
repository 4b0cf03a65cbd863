// The window driven as a person would: scripts through the real launcher on a private X server,
// and raw mouse events for the cases a script's clicks cannot make.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "launcher/window/launcher.h"
#include "launcher/window/script.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using testing_support::ReadText;

TEST(ParseScript, CutsTrimsAndDropsEmptySteps) {
  EXPECT_EQ(ParseScript("  start ;wait:500;;\tcapture:/tmp/A.png "),
            (std::vector<std::string>{"start", "wait:500", "capture:/tmp/A.png"}));
  EXPECT_EQ(ParseScript(" ; ;"), std::vector<std::string>{});
  EXPECT_EQ(ParseScript("key: Return"), std::vector<std::string>{"key: Return"});
}

class ScriptTest : public testing_support::XvfbSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb().ok()) << xvfb().error();
    ASSERT_TRUE(testing_support::MakeDemoPackage(root()));
    env_ = testing_support::BaseEnv(dir_ / "home");
    env_["UMBRAVEL_PACKAGE_ROOT"] = root();
    // SDL opens the X client libraries at run time and closes them again in SDL_Quit; what they
    // keep allocated is then reported from an "unknown module" that no suppression can name.
    // The in-process window tests keep leak checking; these runs check behaviour.
    env_["ASAN_OPTIONS"] = "detect_leaks=0";
  }
  std::string root() const { return dir_ / "package"; }
  std::string Choices() const { return ReadText(root() + "/launcher.ini"); }
  testing_support::ProcessResult Run(const std::string& script, int time_limit = 60) {
    return testing_support::RunProcess(
        {testing_support::LauncherExe(), "--desktop", "1920x1080", "--script", script}, env_,
        dir_.path(), time_limit);
  }
  bool Has(const std::string& line) const { return Choices().find(line + "\n") != std::string::npos; }

  testing_support::TempDir dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(ScriptTest, ListRowsAndTheWarningButtons) {
  const struct {
    const char* script;
    const char* line;
  } cases[] = {
      {"version; option:1; warnoriginal; quit", "version=original"},
      {"version; option:1; warnstay; quit", "version=emberwake"},
      {"display; option:2; quit", "display=fullscreen"},
      {"resolution; option:0; quit", "emberwake_resolution=1024x768"},
      {"advanced; check:1; check:5; quit", "weather=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::filesystem::remove(root() + "/launcher.ini");
    const auto result = Run(c.script);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Has(c.line)) << Choices();
  }
  EXPECT_TRUE(Has("soft_shadows=0"));
}

TEST_F(ScriptTest, KeyboardInListsAndTheWarning) {
  const struct {
    const char* script;
    const char* line;
  } cases[] = {
      // Down highlights Original, Return brings the warning, Return again keeps Emberwake.
      {"version; key:down; key:return; key:return; key:escape", "version=emberwake"},
      {"display; key:down; key:down; key:up; key:return; key:escape", "display=borderless"},
      {"display; key:up; key:up; key:return; key:escape", "display=windowed"},
      // Escape closes the list first; the second one quits.
      {"display; key:down; key:escape; key:escape", "display=windowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto result = Run(c.script);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Has(c.line)) << Choices();
  }
}

TEST_F(ScriptTest, ChoicesAreSavedAfterEachClickNotOnlyAtTheEnd) {
  // Killed while waiting: only the saves after the clicks can have written the file.
  const auto result = Run("advanced; check:0; wait:10000", 6);
  EXPECT_NE(result.signal, 0) << "the launcher was expected to still be running";
  EXPECT_TRUE(Has("advanced=1")) << Choices();
  EXPECT_TRUE(Has("world_art=0")) << Choices();
}

// Outside a package the choices go to $UMBRAVEL_HOME, which the launcher never creates: when it
// is missing nothing is saved, and the log says so once however many clicks try.
TEST_F(ScriptTest, ChoicesThatCannotBeSavedAreNamedOnce) {
  env_.erase("UMBRAVEL_PACKAGE_ROOT");
  const std::string home = dir_ / "no-such-home";
  env_["UMBRAVEL_HOME"] = home;
  const auto result = Run("advanced; check:0; check:1; display; option:2; quit");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string line = "launcher: choices: not saved (";
  const size_t first = result.err.find(line);
  EXPECT_NE(first, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(line, first + 1), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(home + "/launcher.ini", first), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(ScriptTest, StartGameHandsOverToThePlayScript) {
  // The check of the package's unreachable server ends first: while it runs the button is Stop.
  const auto result = Run("waitfor:offline; start");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string played = ReadText(root() + "/played.txt");
  EXPECT_NE(played.find("args: 0000000005\n"), std::string::npos) << played;
  EXPECT_NE(played.find("UMBRAVEL_FROM_LAUNCHER=1\n"), std::string::npos) << played;
  EXPECT_NE(played.find("UMBRAVEL_WINDOW_SIZE=1920x1080\n"), std::string::npos) << played;
  EXPECT_TRUE(Has("version=emberwake")) << "saved before the window went away";
}

TEST_F(ScriptTest, StartThatCannotRunShowsWhyAndKeepsTheWindow) {
  std::filesystem::remove(root() + "/build_and_play.command");
  const std::string shot = dir_ / "shot.png";
  const auto result = Run("waitfor:offline; start; capture:" + shot + "; quit");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_FALSE(std::filesystem::exists(root() + "/played.txt"));
}

TEST_F(ScriptTest, AFailingStepIsReportedAndTheScriptGoesOn) {
  // The package's update server cannot be reached: its check ends Offline.
  const auto result =
      Run("check:6; key:space; option:0; Wait:-5; waitfor:soon; WaitFor:Offline; "
          "capture:/no/such/folder/shot.png; QUIT");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("'WaitFor:Offline' failed"), std::string::npos);
  for (const char* step :
       {"check:6", "key:space", "option:0", "waitfor:soon", "capture:/no/such/folder/shot.png"}) {
    EXPECT_NE(result.err.find(std::string("launcher: the script's step '") + step + "' failed\n"),
              std::string::npos)
        << step << "\n" << result.err;
  }
  EXPECT_EQ(result.err.find("'Wait:-5' failed"), std::string::npos);
  // Outside a package there is no updater to wait for.
  env_.erase("UMBRAVEL_PACKAGE_ROOT");
  const auto outside = Run("waitfor:checking; quit");
  EXPECT_EQ(outside.status, 0) << outside.err;
  EXPECT_NE(outside.err.find("launcher: the script's step 'waitfor:checking' failed\n"),
            std::string::npos)
      << outside.err;
}

// A publisher's file with rows of a megabyte for labels on the screen (the Quit button, the
// edition's row and list, its description): the window still takes every step, one frame each,
// and the list still chooses. Cutting such a row used to measure it again for each character it
// removed, every frame, and the window stopped answering.
TEST_F(ScriptTest, MegabyteTranslationRowsLeaveTheWindowAnswering) {
  std::string rows;
  for (const char* key : {"launcher.Launcher.quit", "launcher.Launcher.emberwake",
                          "launcher.Launcher.the_remastered_game_sharper_characters"}) {
    std::string row;
    while (row.size() < (1u << 20)) row += "Baixar o jogo inteiro de novo ";
    rows += std::string(key) + "\t" + row + "\n";
  }
  testing_support::WriteText(root() + "/game/Data/Lang/pt-BR/zz-publisher.tsv", rows);
  env_["UMBRAVEL_LANG"] = "pt-BR";
  const std::string shot = dir_ / "shot.png";
  const auto result = Run("version; key:escape; advanced; check:1; display; option:2; version; "
                          "option:0; capture:" + shot + "; quit");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("the script's step"), std::string::npos) << result.err;
  EXPECT_TRUE(Has("language=pt-BR")) << Choices();
  EXPECT_TRUE(Has("weather=0")) << Choices();
  EXPECT_TRUE(Has("display=fullscreen")) << Choices();
  EXPECT_TRUE(Has("version=emberwake")) << Choices();
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// Raw events: a press on Quit released elsewhere does nothing; released on Quit, it quits.
// Each case runs the window in a child process, for the reason given in ScriptTest::SetUp.
class PressTest : public ScriptTest {
 protected:
  // Window points of a design point for the 1280 x 720 window of a 1920 x 1080 desktop.
  static SDL_Point Point(float x, float y) {
    const Canvas mapping(nullptr, 1280, 720);
    return {static_cast<int>(mapping.PixelX(x)), static_cast<int>(mapping.PixelY(y))};
  }
  static void Push(Uint32 type, SDL_Point p) {
    SDL_Event e{};
    if (type == SDL_MOUSEMOTION) {
      e.motion.type = type;
      e.motion.x = p.x;
      e.motion.y = p.y;
    } else {
      e.button.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = p.x;
      e.button.y = p.y;
    }
    SDL_PushEvent(&e);
  }
  // Queues the events, then runs the window with the script; returns Run's result.
  int RunWithEvents(const std::vector<std::pair<Uint32, SDL_Point>>& events,
                    const std::string& script) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("UMBRAVEL_PACKAGE_ROOT", root().c_str(), 1);
      setenv("UMBRAVEL_LAUNCHER_ART", (dir_ / "art").c_str(), 1);
      if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) _exit(99);
      int status = 0;
      {
        Launcher launcher;
        for (const auto& [type, point] : events) Push(type, point);
        status = launcher.Run(script);
      }
      _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(PressTest, ReleasingAwayFromQuitDoesNothing) {
  // The script only runs while the window is still there: its click turns 4K world art off.
  EXPECT_EQ(RunWithEvents({{SDL_MOUSEBUTTONDOWN, Point(993, 677)},
                           {SDL_MOUSEMOTION, Point(200, 200)},
                           {SDL_MOUSEBUTTONUP, Point(200, 200)}},
                          "advanced; check:0; quit"),
            0);
  EXPECT_TRUE(Has("world_art=0")) << Choices();
}

TEST_F(PressTest, ReleasingOnQuitQuits) {
  EXPECT_EQ(RunWithEvents({{SDL_MOUSEBUTTONDOWN, Point(993, 677)},
                           {SDL_MOUSEBUTTONUP, Point(995, 679)}},
                          "advanced; check:0; quit"),
            0);
  EXPECT_TRUE(Has("world_art=1")) << "the script never ran: " << Choices();
  EXPECT_TRUE(Has("advanced=0"));
}

}  // namespace
