#include "launcher/startup.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BaseEnv;
using testing_support::LauncherExe;
using testing_support::ReadText;
using testing_support::RunProcess;

const char kUsage[] =
    "UmbravelLauncher [--start | --dry-run | --capture OUT.png [--size WxH] [--open "
    "version|resolution|display|warning]\n"
    "                 [--hover start|quit|option|stay|switch] [--advanced]]\n"
    "                 [--version emberwake|original] [--display windowed|borderless|fullscreen] "
    "[--res WxH]\n"
    "                 [--desktop WxH] [--script STEPS]\n"
    "UmbravelLauncher --update | --repair   (in a game package: UMBRAVEL_PACKAGE_ROOT)\n";

TEST(Startup, WrongArgumentsPrintTheUsageAndExitTwo) {
  testing_support::TempDir home;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--Start"}, {"--size", "100x100"}, {"--size"}, {"extra"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> argv{LauncherExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = RunProcess(argv, BaseEnv(home.path()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("launcher: start: folder \n") + kUsage);
  }
}

TEST(Startup, InAPackageTheLogStartsAfreshWithTheStartLine) {
  testing_support::TempDir home, root;
  testing_support::WriteText(root / "launcher.log", "a line of the last run\n");
  auto env = BaseEnv(home.path());
  env["UMBRAVEL_PACKAGE_ROOT"] = root.path();
  const auto result = RunProcess({LauncherExe(), "--bogus"}, env);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(ReadText(root / "launcher.log"), "start: folder " + root.path() + "\n");
}

TEST(Startup, OutsideAPackageNoLogFileIsWritten) {
  testing_support::TempDir home, work;
  const auto result = RunProcess({LauncherExe(), "--update"}, BaseEnv(home.path()), work.path());
  EXPECT_TRUE(result.err.starts_with("launcher: start: folder \n")) << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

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
    int saved_edition;
    int edition, display_mode, open_list;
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
    ASSERT_TRUE(ParseCommandLine(c.args, cl));
    Launcher launcher;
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
