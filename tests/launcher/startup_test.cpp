/*
 * Runs the launcher as a separate process in temporary folders and compares its exit status, its
 * output and the files it leaves; ApplyCommandLine and StartupLanguage are called directly
 * instead. In the process tests the package folder comes from UMBRAVEL_PACKAGE_ROOT and the saved
 * choices from launcher.ini inside it. PackageRunTest builds a demo package whose play script
 * records its arguments and environment in played.txt, which shows what a start really hands over.
 * Tests change the files and env_ first and then call Run, since a process sees only what was set
 * before it began.
 */
#include "launcher/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BaseEnv;
using testing_support::LauncherExe;
using testing_support::ReadText;
using testing_support::RunProcess;

// Compared with standard error byte for byte, so a change to the launcher's help text has to be
// made here too.
const char kUsage[] =
    "UmbravelLauncher [--start | --dry-run | --capture OUT.png [--size WxH] [--open "
    "version|resolution|display|language|warning]\n"
    "                 [--hover start|quit|option|stay|switch] [--advanced]]\n"
    "                 [--version emberwake|original] [--display windowed|borderless|fullscreen] "
    "[--res WxH]\n"
    "                 [--desktop WxH] [--script STEPS]\n"
    "UmbravelLauncher --update | --repair   (in a game package: UMBRAVEL_PACKAGE_ROOT)\n";

// Status 2 stands for wrong arguments, apart from the 1 of a failed run. Option names are
// case-sensitive, so "--Start" is refused, and "100x100" falls below the smallest size that
// ParseSize takes.
TEST(Startup, WrongArgumentsPrintTheUsageAndExitTwo) {
  testing_support::TempDir home;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--Start"}, {"--size", "100x100"}, {"--size"}, {"extra"},
        {"--capture", ""}, {"--capture"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> argv{LauncherExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = RunProcess(argv, BaseEnv(home.path()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The start line comes before the usage, and its folder is empty because no package is set.
    EXPECT_EQ(result.err, std::string("launcher: start: folder \n") + kUsage);
  }
}

TEST(Startup, InAPackageTheLogStartsAfreshWithTheStartLine) {
  testing_support::TempDir home, root;
  testing_support::WriteText(root / "launcher.log", "a line of the last run\n");
  auto env = BaseEnv(home.path());
  env["UMBRAVEL_PACKAGE_ROOT"] = root.path();
  // An unknown option ends the run early, so the start line is all that the log can hold. The
  // usage goes to standard error but not into the log.
  const auto result = RunProcess({LauncherExe(), "--bogus"}, env);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(ReadText(root / "launcher.log"), "start: folder " + root.path() + "\n");
}

TEST(Startup, OutsideAPackageNoLogFileIsWritten) {
  testing_support::TempDir home, work;
  // The working folder is an empty one made for this run, so a log written to the current folder
  // by mistake would be found there.
  const auto result = RunProcess({LauncherExe(), "--update"}, BaseEnv(home.path()), work.path());
  EXPECT_TRUE(result.err.starts_with("launcher: start: folder \n")) << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// The command line picks another edition than the file, so a run that saved its choices would
// change the text. Exit statuses are not looked at, and the file is compared after each mode so
// that a failure names the mode at fault.
TEST(Startup, ReadOnlyRunsNeverWriteTheChoicesFile) {
  testing_support::TempDir home, root;
  const std::string saved = "version=original\nlanguage=ko\n";
  testing_support::WriteText(root / "launcher.ini", saved);
  auto env = BaseEnv(home.path());
  env["UMBRAVEL_PACKAGE_ROOT"] = root.path();
  for (const char* mode : {"--dry-run", "--start", "--update", "--repair"}) {
    RunProcess({LauncherExe(), mode, "--desktop", "1920x1080", "--version", "emberwake"}, env);
    EXPECT_EQ(ReadText(root / "launcher.ini"), saved) << mode;
  }
}

TEST(ApplyCommandLine, OverridesTheChoices) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Set before the call; the fields below are what must hold after it.
    int saved_edition;
    int edition, display_mode, open_list;
    // The size is stored as given, even one that the edition does not offer: 1280x720 stays as it
    // is for Original here and is snapped only later, as the dry-run test on snapping shows.
    Size emberwake, original;
    bool advanced, warning;
  } cases[] = {
      {"nothing", {}, kEmberwake, kEmberwake, kWindowed, kNoList, {1920, 1080}, {1024, 768},
       false, false},
      {"version in capitals", {"--version", "Original"}, kEmberwake, kOriginal, kWindowed,
       kNoList, {1920, 1080}, {1024, 768}, false, false},
      {"unknown version leaves it", {"--version", "remastered"}, kOriginal, kOriginal, kWindowed,
       kNoList, {1920, 1080}, {1024, 768}, false, false},
      {"res goes to the edition chosen by --version", {"--res", "1280x720", "--version",
       "original"}, kEmberwake, kOriginal, kWindowed, kNoList, {1920, 1080}, {1280, 720},
       false, false},
      {"res to the saved edition", {"--res", "1280x720"}, kEmberwake, kEmberwake, kWindowed,
       kNoList, {1280, 720}, {1024, 768}, false, false},
      {"display", {"--display", "borderless"}, kEmberwake, kEmberwake, kBorderless, kNoList,
       {1920, 1080}, {1024, 768}, false, false},
      {"unknown display leaves it", {"--display", "exclusive"}, kEmberwake, kEmberwake,
       kWindowed, kNoList, {1920, 1080}, {1024, 768}, false, false},
      {"advanced", {"--advanced"}, kEmberwake, kEmberwake, kWindowed, kNoList, {1920, 1080},
       {1024, 768}, true, false},
      {"open a list", {"--open", "Language"}, kEmberwake, kEmberwake, kWindowed, kLanguageList,
       {1920, 1080}, {1024, 768}, false, false},
      {"warning on Emberwake", {"--open", "warning"}, kEmberwake, kEmberwake, kWindowed,
       kNoList, {1920, 1080}, {1024, 768}, false, true},
      {"warning while Original is chosen opens nothing", {"--open", "warning"}, kOriginal,
       kOriginal, kWindowed, kNoList, {1920, 1080}, {1024, 768}, false, false},
      {"unknown open word", {"--open", "settings"}, kEmberwake, kEmberwake, kWindowed, kNoList,
       {1920, 1080}, {1024, 768}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine cl;
    // Parsing accepts unknown words such as "remastered" or "settings"; it is ApplyCommandLine
    // that passes over them, which is why this may be an assertion for all cases.
    ASSERT_TRUE(ParseCommandLine(c.args, cl));
    Launcher launcher;
    // Has to come before ApplyCommandLine: without --version the saved edition decides which
    // resolution --res changes and whether the warning may open.
    launcher.choices.edition = c.saved_edition;
    ApplyCommandLine(cl, launcher);
    EXPECT_EQ(launcher.choices.edition, c.edition);
    EXPECT_EQ(launcher.choices.display_mode, c.display_mode);
    EXPECT_EQ(launcher.open_list, c.open_list);
    EXPECT_EQ(launcher.choices.emberwake_resolution, c.emberwake);
    EXPECT_EQ(launcher.choices.original_resolution, c.original);
    EXPECT_EQ(launcher.choices.advanced, c.advanced);
    EXPECT_EQ(launcher.warning_shown, c.warning);
  }
}

}  // namespace

namespace {

// The launcher run in a demo package, the way a script would run it.
class PackageRunTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
  // half-built package.
  void SetUp() override {
    ASSERT_TRUE(testing_support::MakeDemoPackage(root()));
    env_ = BaseEnv(dir_ / "home");
    env_["UMBRAVEL_PACKAGE_ROOT"] = root();
  }
  // A subfolder, so that dir_ has room beside the package for pictures, the art folder and data
  // moved away.
  std::string root() const { return dir_ / "package"; }
  // Takes the arguments by value because the program path is put in front of them. The working
  // folder is dir_ and not the package, so the launcher has to find the package through the
  // environment.
  testing_support::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), LauncherExe());
    return RunProcess(args, env_, dir_.path());
  }

  testing_support::TempDir dir_;
  // Handed to each process as its environment. It lives as long as the test, so a variable set for
  // one run stays for the next until it is erased.
  std::map<std::string, std::string> env_;
};

TEST_F(PackageRunTest, DryRunPrintsTheGamesEnvironmentAndCommandOnOneLine) {
  testing_support::WriteText(root() + "/launcher.ini",
                             "version=original\noriginal_resolution=800x600\nlanguage=ko\n");
  // The desktop size is given, so the result does not depend on the screen of the machine. 90 % of
  // 2560x1440 is 2304x1296, which holds 800x600 twice in both directions but not three times:
  // 1600x1200.
  const auto result = Run({"--dry-run", "--desktop", "2560x1440"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The whole line is compared, order included. The game gets UMBRAVEL_LANG=en although the file
  // says ko: the Original edition does not take the saved language here.
  EXPECT_EQ(result.out, "UMBRAVEL_RUN_DIR=" + root() +
                            "/classic UMBRAVEL_UI_SCALE=0 UMBRAVEL_WORLD_SCALE=0 "
                            "UMBRAVEL_WEATHER_FX=0 UMBRAVEL_SMOOTH_CAMERA=0 "
                            "UMBRAVEL_COLOR_LIGHTS=0 UMBRAVEL_SOFT_SHADOWS=0 UMBRAVEL_LANG=en "
                            "UMBRAVEL_WINDOW_SIZE=1600x1200 " +
                            root() + "/build_and_play.command 0000000001\n");
}

// Without any display session a dry run and a capture only need the default desktop size: SDL's
// video is not started, so its Wayland probe never complains on the way.
TEST_F(PackageRunTest, WithoutADisplaySessionNothingProbesForOne) {
  env_.erase("DISPLAY");
  env_.erase("WAYLAND_DISPLAY");
  env_.erase("XDG_RUNTIME_DIR");
  auto result = Run({"--dry-run"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The default desktop, not a size invented by a display driver that shows nothing.
  EXPECT_NE(result.out.find("UMBRAVEL_WINDOW_SIZE=1920x1080 "), std::string::npos) << result.out;
  // The variable's name is what a complaint from such a probe would contain.
  EXPECT_EQ(result.err.find("XDG_RUNTIME_DIR"), std::string::npos) << result.err;
  result = Run({"--capture", dir_ / "shot.png"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("XDG_RUNTIME_DIR"), std::string::npos) << result.err;
  // The picture has to exist even though no display was there to draw on.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "shot.png"));
}

// Where no display answers, SDL would open its window on a driver that draws into memory: the
// player would wait forever for a window that never shows. The window mode ends at once with
// status 1 and says why; asking for such a driver by name still runs (as the tests do).
TEST_F(PackageRunTest, WithoutADisplayTheWindowEndsWithStatusOne) {
  struct Case {
    const char* name;
    const char* display;  // nullptr: unset
  } cases[] = {{"no DISPLAY", nullptr}, {"a DISPLAY nobody serves", ":77"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // env_ keeps its values from one round to the next, so each case starts by erasing them and
    // then sets only what it needs.
    env_.erase("DISPLAY");
    env_.erase("WAYLAND_DISPLAY");
    env_.erase("SDL_VIDEODRIVER");
    if (c.display) env_["DISPLAY"] = c.display;
    const auto result = RunProcess({LauncherExe()}, env_, dir_.path(), 60);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("launcher: error: Could not start the display (SDL). ("),
              std::string::npos)
        << result.err;
    // This line would mean that the launcher went on to show its window despite the error.
    EXPECT_EQ(result.err.find("launcher: show"), std::string::npos) << result.err;
  }
  // The last case left ":77" behind; without this the driver named below would not be the only
  // change.
  env_.erase("DISPLAY");
  env_["SDL_VIDEODRIVER"] = "offscreen";
  env_["ASAN_OPTIONS"] = "detect_leaks=0";  // the GL libraries SDL loads keep what they took
  // The script closes the launcher by itself; nobody could press a button in a window that is not
  // visible.
  const auto result = RunProcess({LauncherExe(), "--script", "quit"}, env_, dir_.path(), 60);
  EXPECT_EQ(result.status, 0) << result.err;
}

// Without a key the update list is taken unsigned: the console and launcher.log say so.
TEST_F(PackageRunTest, AnUnsignedListIsNeverSilent) {
  // The same text is expected twice: on standard error behind "launcher: " and in the log without
  // that prefix.
  const std::string line =
      "update: no public key (public_key in update.ini or UMBRAVEL_UPDATE_PUBLIC_KEY): the "
      "update list is taken without checking its signature\n";
  auto result = Run({"--update"});
  EXPECT_NE(result.err.find("launcher: " + line), std::string::npos) << result.err;
  EXPECT_NE(ReadText(root() + "/launcher.log").find(line), std::string::npos);
  // A key from the environment is enough to drop the notice. How the update itself ends is not
  // checked, here or above.
  env_["UMBRAVEL_UPDATE_PUBLIC_KEY"] = std::string(64, 'a');
  result = Run({"--update"});
  EXPECT_EQ(result.err.find("no public key"), std::string::npos) << result.err;
}

TEST_F(PackageRunTest, ACaptureThatCannotBeWrittenSaysWhy) {
  const std::string out = dir_ / "no/such/folder/shot.png";
  const auto result = Run({"--capture", out});
  EXPECT_EQ(result.status, 1);
  // The match stops at the opening bracket, because the reason inside it is worded elsewhere and
  // may differ between systems.
  EXPECT_NE(result.err.find("launcher: error: Could not write the picture " + out + " ("),
            std::string::npos)
      << result.err;
}

TEST_F(PackageRunTest, CommandLineOverridesAreSnappedBeforeTheDryRun) {
  testing_support::WriteText(root() + "/launcher.ini", "emberwake_resolution=1600x900\n");
  // 1280x720 is not offered for the Original edition: the last offered size inside it is 800x600.
  auto result = Run({"--version", "Original", "--res", "1280x720", "--dry-run", "--start",
                     "--desktop", "1920x1080"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(" 0000000001\n"), std::string::npos) << result.out;
  // 90 % of the desktop holds 800x600 twice across but once down: no window size.
  EXPECT_EQ(result.out.find("WINDOW_SIZE"), std::string::npos) << result.out;

  // Names no edition, so the default Emberwake applies with its saved 1600x900, which fits into
  // 1728x972, 90 % of the desktop. It also shows that the overrides of the first run were not
  // saved.
  result = Run({"--dry-run", "--desktop", "1920x1080", "--display", "windowed"});
  EXPECT_NE(result.out.find("UMBRAVEL_WINDOW_SIZE=1600x900 "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("UMBRAVEL_LAUNCHER_CONFIG=" + root() + "/launcher.ini "),
            std::string::npos);
}

TEST_F(PackageRunTest, StartHandsTheProcessToThePlayScript) {
  testing_support::WriteText(root() + "/launcher.ini", "display=borderless\nlanguage=pt-BR\n");
  // Stale values from an earlier start must not reach the game.
  env_["UMBRAVEL_WINDOW_SIZE"] = "640x480";
  env_["UMBRAVEL_WINDOW_MODE"] = "exclusive";
  env_["UMBRAVEL_WEB_KEY"] = "old-key";
  env_["UMBRAVEL_WEB_ACCOUNT"] = "old-account";
  env_["UMBRAVEL_WEB_KEY_TIME"] = "1";
  env_.erase("UMBRAVEL_UPDATE_URL");  // the recording below lists every UMBRAVEL_ variable
  const auto result = Run({"--start", "--desktop", "1920x1080"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string played = ReadText(root() + "/played.txt");
  // The full list is compared in alphabetical order, so a leftover variable fails the test as
  // surely as a missing one. A new variable for the game has to be added here.
  EXPECT_EQ(played, "script: " + root() + "/build_and_play.command\nargs: 0000000006\n" +
                        "UMBRAVEL_COLOR_LIGHTS=1\n"
                        "UMBRAVEL_FROM_LAUNCHER=1\n"
                        "UMBRAVEL_LANG=pt-BR\n"
                        "UMBRAVEL_LAUNCHER_CONFIG=" + root() + "/launcher.ini\n" +
                        "UMBRAVEL_PACKAGE_ROOT=" + root() + "\n" +
                        "UMBRAVEL_SMOOTH_CAMERA=1\n"
                        "UMBRAVEL_SOFT_SHADOWS=1\n"
                        "UMBRAVEL_UI_SCALE=auto\n"
                        "UMBRAVEL_WEATHER_FX=1\n"
                        "UMBRAVEL_WORLD_SCALE=2\n");
  // The script's own output arrives in the result of the launcher run, as its exit status does.
  EXPECT_NE(result.out.find("demo game: started"), std::string::npos);
}

TEST_F(PackageRunTest, StartThatCannotFindTheScriptExitsOne) {
  std::filesystem::remove(root() + "/build_and_play.command");
  const auto result = Run({"--start", "--desktop", "1920x1080"});
  EXPECT_EQ(result.status, 1);
  // Only the end is compared, since the start line and other messages come before it.
  EXPECT_TRUE(result.err.ends_with("launcher: Cannot find " + root() +
                                   "/build_and_play.command\n"))
      << result.err;
}

}  // namespace

namespace {

// Encoding and region are cut down to an offered language: "ko_KR.UTF-8" becomes "ko" and
// "pt_BR.UTF-8" becomes "pt-BR". A language that is not offered, such as "fr", passes the decision
// to the next source, and English is the last resort.
TEST(StartupLanguage, VariableThenSavedChoiceThenSystem) {
  const struct {
    const char* variable;  // UMBRAVEL_LANG
    const char* saved;     // the choices file's language
    const char* system;    // LANG, with LC_ALL and LC_MESSAGES unset
    const char* expected;
  } cases[] = {
      {"ko_KR.UTF-8", "pt-BR", "en_US.UTF-8", "ko"},
      {"xx", "pt-BR", "en_US.UTF-8", "xx"},  // a test language is taken from the variable
      {"fr", "pt-BR", "ko_KR.UTF-8", "pt-BR"},
      {"", "zh-Hans", "ko_KR.UTF-8", "zh-Hans"},
      {"", "", "pt_BR.UTF-8", "pt-BR"},
      {"", "", "fr_FR.UTF-8", "en"},
  };
  for (const auto& c : cases) {
    testing_support::ScopedEnv env;
    env.Set("UMBRAVEL_LANG", c.variable);
    // By POSIX rules LC_ALL and LC_MESSAGES outrank LANG, and GNU gettext looks at LANGUAGE before
    // them. A value from the developer's shell would otherwise decide the result.
    env.Unset("LC_ALL");
    env.Unset("LC_MESSAGES");
    env.Unset("LANGUAGE");
    env.Set("LANG", c.system);
    LaunchChoices choices;
    choices.language = c.saved;
    EXPECT_EQ(StartupLanguage(choices), c.expected)
        << "UMBRAVEL_LANG=" << c.variable << " saved=" << c.saved << " LANG=" << c.system;
  }
}

TEST_F(PackageRunTest, LanguageVariableReplacesTheSavedChoice) {
  testing_support::WriteText(root() + "/launcher.ini", "language=pt-BR\n");
  env_["UMBRAVEL_LANG"] = "ko_KR.UTF-8";
  const auto result = Run({"--dry-run", "--desktop", "1920x1080"});
  // The spaces on both sides pin the exact value: the raw "ko_KR.UTF-8" must not be passed on to
  // the game.
  EXPECT_NE(result.out.find(" UMBRAVEL_LANG=ko "), std::string::npos) << result.out;
}

TEST_F(PackageRunTest, MessagesComeInTheChosenLanguage) {
  testing_support::WriteText(root() + "/launcher.ini", "language=ko\n");
  // A row is a key, a tab and the text. The path stands first in this one, so the message below
  // also shows that the translation decides where the argument goes.
  testing_support::WriteText(root() + "/game/Data/Lang/ko/launcher.tsv",
                             "launcher.Launcher.cannot_find\t%s \xEC\x97\x86\xEC\x9D\x8C\n");
  std::filesystem::remove(root() + "/build_and_play.command");
  const auto result = Run({"--start", "--desktop", "1920x1080"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with("launcher: " + root() +
                                   "/build_and_play.command \xEC\x97\x86\xEC\x9D\x8C\n"))
      << result.err;
}

// An app bundle keeps the launcher's translations in its art folder (Lang/), for the game folder
// that has none yet; a game that ships the language wins, since updates keep it current.
TEST_F(PackageRunTest, ALanguageTheGameLacksComesFromTheLaunchersOwnFolder) {
  const std::string script = root() + "/build_and_play.command";
  const struct {
    const char* name;
    const char* game_row;      // nullptr: the game has no Korean file
    const char* launcher_row;  // nullptr: neither has the launcher's folder
    std::string message;
  } cases[] = {
      {"the game's file wins", "launcher.Launcher.cannot_find\tgame: %s",
       "launcher.Launcher.cannot_find\tlauncher: %s", "game: " + script},
      {"the launcher's file for a language the game lacks", nullptr,
       "launcher.Launcher.cannot_find\tlauncher: %s", "launcher: " + script},
      {"neither: English", nullptr, nullptr, "Cannot find " + script},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The package is kept through the loop, so the language files of the previous case have to go
    // first; otherwise the last case would still find a translation.
    std::filesystem::remove_all(root() + "/game/Data/Lang/ko");
    std::filesystem::remove_all(dir_ / "art");
    if (c.game_row) {
      testing_support::WriteText(root() + "/game/Data/Lang/ko/launcher.tsv",
                                 std::string(c.game_row) + "\n");
    }
    if (c.launcher_row) {
      testing_support::WriteText(dir_ / "art/Lang/ko/launcher.tsv",
                                 std::string(c.launcher_row) + "\n");
    }
    testing_support::WriteText(root() + "/launcher.ini", "language=ko\n");
    // Already gone from the second round on, which does no harm: filesystem::remove returns false
    // for a missing file and does not throw.
    std::filesystem::remove(script);
    // Set even in the case where the folder was not made; a missing folder must lead to English
    // and not to another error.
    env_["UMBRAVEL_LAUNCHER_ART"] = dir_ / "art";
    const auto result = Run({"--start", "--desktop", "1920x1080"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("launcher: " + c.message + "\n")) << result.err;
  }
}

// A publisher's translation is outside input: whatever it holds, --start fails with the English
// message and status 1, never a crash, garbage or a start. "\\r" decodes to an empty text, which
// once read as "may start".
TEST_F(PackageRunTest, UntrustedTranslationsNeverCrashOrStartTheGame) {
  const std::string script = root() + "/build_and_play.command";
  const struct {
    const char* why;
    // The English text takes one plain %s, and a row that asks for anything else must be dropped.
    // To printf, "50% sur" holds "% s", a second text that was not passed, "100% des" holds "% d",
    // a number where a text is given, and "%*s" takes its width from an argument of its own.
    std::string row;
    bool original;          // start the Original edition with the game's Data gone
    std::string expected;  // the end of standard error
  } cases[] = {
      {"a bare percent sign", "launcher.Launcher.cannot_find\t%s : 50% sur le disque",
       false, "launcher: Cannot find " + script + "\n"},
      {"a percent sign at a word", "launcher.Launcher.cannot_find\t100% des fichiers %s",
       false, "launcher: Cannot find " + script + "\n"},
      {"French spacing", "launcher.Launcher.cannot_find\t50 % de %s", false,
       "launcher: Cannot find " + script + "\n"},
      {"a width from an argument", "launcher.Launcher.cannot_find\t%*s", false,
       "launcher: Cannot find " + script + "\n"},
      {"a grouping flag", "launcher.Launcher.cannot_find\t%'s", false,
       "launcher: Cannot find " + script + "\n"},
      {"a position", "launcher.Launcher.cannot_find\t%2$s", false,
       "launcher: Cannot find " + script + "\n"},
      {"an empty message", "launcher.Launcher.cannot_find\t\\r", false,
       "launcher: Cannot find " + script + "\n"},
      {"an empty message from the Original folder",
       "launcher.Launcher.the_game_s_data_is\t\\r", true,
       "launcher: The game's data is missing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case removes the script or moves the data away, so the package is built anew for the
    // next.
    std::filesystem::remove_all(root());
    ASSERT_TRUE(testing_support::MakeDemoPackage(root()));
    testing_support::WriteText(root() + "/launcher.ini",
                               std::string("language=pt-BR\nversion=") +
                                   (c.original ? "original" : "emberwake") + "\n");
    // The publisher's file alone, so a refused row leaves the English text.
    std::filesystem::remove_all(root() + "/game/Data/Lang/pt-BR");
    testing_support::WriteText(root() + "/game/Data/Lang/pt-BR/publisher.tsv", c.row + "\n");
    if (c.original) {
      // Both paths lie under dir_, so this is a plain rename within one file system. The script
      // stays in place, which leaves the missing data as the only reason to refuse.
      std::filesystem::rename(root() + "/game/Data", dir_ / "Data.moved");
    } else {
      std::filesystem::remove(script);
    }
    const auto result = Run({"--start", "--desktop", "1920x1080"});
    EXPECT_EQ(result.status, 1) << result.err;
    // A crash would end the process by a signal, which is reported here and not as an exit status.
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.err.ends_with(c.expected)) << result.err;
    // The play script writes this file when it runs. That matters most in the Original case, where
    // the script is still there and could have been started.
    EXPECT_FALSE(std::filesystem::exists(root() + "/played.txt")) << "the game was started";
    // A folder cannot be renamed onto one that has contents, so the name is freed for any later
    // case of this kind.
    std::filesystem::remove_all(dir_ / "Data.moved");
  }
}

}  // namespace
