// tools/bundle/make-app.sh against what the launcher expects of a bundle: the places of
// update::AppLayout, a build number update::BundleBuild reads, an updated copy NewerAppCopy hands
// over to, an Info.plist that Python's plistlib (an independent reader) accepts, and the built
// launcher run from the bundle as a player's Mac would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/app_layout.h"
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

const std::string kScript = UMBRAVEL_MAKE_APP;
const std::string kTranslations = UMBRAVEL_TRANSLATIONS;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// What a publisher hands the script: a build folder (the built launcher and its art, the font
// with its licence), the game, its play script and update.ini, all in a fresh folder.
class MakeApp : public testing::Test {
 protected:
  MakeApp() {
    fs::create_directories(build_ + "/art");
    fs::copy_file(LauncherExe(), build_ + "/UmbravelLauncher");
    WriteText(build_ + "/art/bg.jpg", "a picture");
    WriteText(build_ + "/art/Cinzel.ttf", "a font");
    WriteText(build_ + "/art/Cinzel-OFL.txt", "its licence");
    WriteText(game_, "#!/bin/sh\necho the game\n");
    WriteText(play_, "#!/bin/bash\nexec \"$UMBRAVEL_GAME_BINARY\"\n");
    WriteText(update_ini_, "url=https://updates.example/umbravel\n");
  }

  // Runs the script for a bundle at `out` with build number `build`; `extra` is added last.
  ProcessResult Make(const std::string& out, const std::string& build,
                     const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> argv{"/bin/bash",      kScript,     "--build-dir",  build_,
                                  "--game",         game_,       "--play-script", play_,
                                  "--update-ini",   update_ini_, "--build-number", build,
                                  "--identifier",   "com.example.umbravel"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(out);
    return RunProcess(argv, BaseEnv(dir_ / "home"), "", 60);
  }

  // The running launcher's environment: a fresh home, so the game folder starts empty.
  std::map<std::string, std::string> PlayerEnv() const { return BaseEnv(home_); }

  TempDir dir_;
  const std::string build_ = dir_ / "build";
  const std::string game_ = dir_ / "Umbravel";
  const std::string play_ = dir_ / "play.sh";
  const std::string update_ini_ = dir_ / "update.ini";
  const std::string home_ = dir_ / "home";
  const std::string app_ = dir_ / "Applications/Umbravel Launcher.app";
};

TEST_F(MakeApp, TheBundleHoldsEverythingWhereTheLauncherLooks) {
  const ProcessResult made = Make(app_, "1235");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "make-app: " + app_ + " (build 1235)\n");
  // Assembled beside the bundle and moved into place: nothing else is left there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Applications"), {}), 1);

  update::AppLayout layout;
  ASSERT_TRUE(update::AppLayoutFor(app_ + "/Contents/MacOS/UmbravelLauncher", home_, layout));
  EXPECT_TRUE(IsExecutableFile(app_ + "/Contents/MacOS/UmbravelLauncher"));
  EXPECT_TRUE(IsExecutableFile(layout.game_binary));
  EXPECT_TRUE(IsExecutableFile(layout.play_script));
  EXPECT_EQ(ReadText(layout.game_binary), ReadText(game_));
  EXPECT_EQ(ReadText(layout.play_script), ReadText(play_));
  EXPECT_EQ(ReadText(layout.update_ini), ReadText(update_ini_));
  for (const char* art : {"bg.jpg", "Cinzel.ttf", "Cinzel-OFL.txt"}) {
    EXPECT_EQ(ReadText(layout.launcher_art + "/" + art), ReadText(build_ + "/art/" + art)) << art;
  }
  // Every language of the project, each file as it is.
  for (const auto& language : fs::directory_iterator(kTranslations)) {
    const std::string code = language.path().filename();
    EXPECT_EQ(ReadText(layout.launcher_art + "/Lang/" + code + "/launcher.tsv"),
              ReadText(language.path() / "launcher.tsv"))
        << code;
  }
  EXPECT_EQ(ReadText(layout.contents + "/PkgInfo"), "APPL????");
  EXPECT_EQ(update::BundleBuild(ReadText(layout.contents + "/Info.plist")), 1235);
}

TEST_F(MakeApp, ItsInfoPlistReadsAsAPropertyList) {
  ASSERT_EQ(Make(dir_ / "Umbravel & Co.app", "7", {"--short-version", "1.4.2"}).status, 0);
  const std::string reader =
      "import plistlib, sys\n"
      "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
      "for k in sorted(p): print(k, repr(p[k]))\n";
  const ProcessResult read = RunProcess(
      {"/usr/bin/python3", "-c", reader, dir_ / "Umbravel & Co.app/Contents/Info.plist"},
      BaseEnv(home_), "", 60);
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "CFBundleDevelopmentRegion 'en'\n"
            "CFBundleDisplayName 'Umbravel & Co'\n"
            "CFBundleExecutable 'UmbravelLauncher'\n"
            "CFBundleIdentifier 'com.example.umbravel'\n"
            "CFBundleInfoDictionaryVersion '6.0'\n"
            "CFBundleName 'Umbravel & Co'\n"
            "CFBundlePackageType 'APPL'\n"
            "CFBundleShortVersionString '1.4.2'\n"
            "CFBundleVersion '7'\n"
            "LSMinimumSystemVersion '11.0'\n"
            "NSHighResolutionCapable True\n");
}

// The same script makes the copy an update installs in the game folder; the running app hands
// over to it only when its build number is higher.
TEST_F(MakeApp, AnUpdatedCopyFromTheScriptIsHandedOverToWhenItsBuildIsHigher) {
  ASSERT_EQ(Make(app_, "1235").status, 0);
  const std::string root = dir_ / "game";
  const std::string copy = root + "/app/Umbravel Emberwake.app";
  const struct {
    const char* build;
    bool newer;
  } cases[] = {{"1235", false}, {"1234", false}, {"1236", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    fs::remove_all(copy);
    ASSERT_EQ(Make(copy, c.build).status, 0);
    EXPECT_EQ(update::NewerAppCopy(app_ + "/Contents", root),
              c.newer ? copy + "/Contents/MacOS/UmbravelLauncher" : "");
  }
}

// The bundle's own launcher finds its game folder, play script and update.ini, and speaks the
// player's language from the bundle while the game folder has no translations yet.
TEST_F(MakeApp, TheBundledLauncherRunsFromItsBundle) {
  fs::create_directories(dir_ / "lang/ko");
  WriteText(dir_ / "lang/ko/launcher.tsv", "launcher.Launcher.cannot_find\tbundle: %s\n");
  ASSERT_EQ(Make(app_, "1235", {"--translations", dir_ / "lang"}).status, 0);
  const std::string launcher = app_ + "/Contents/MacOS/UmbravelLauncher";
  const std::string game_folder = home_ + "/Library/Application Support/Umbravel Emberwake";

  const ProcessResult dry = RunProcess({launcher, "--dry-run"}, PlayerEnv(), "", 120);
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.err, "launcher: start: folder " + game_folder + "\n");
  EXPECT_NE(dry.out.find(" " + app_ + "/Contents/Resources/play.sh "), std::string::npos)
      << dry.out;
  EXPECT_EQ(ReadText(game_folder + "/update.ini"), ReadText(update_ini_));

  auto env = PlayerEnv();
  env["UMBRAVEL_LANG"] = "ko";
  env["UMBRAVEL_PLAY_SCRIPT"] = dir_ / "missing.sh";  // so the start fails with a message
  const ProcessResult start = RunProcess({launcher, "--start"}, env, "", 120);
  EXPECT_EQ(start.status, 1);
  EXPECT_TRUE(start.err.ends_with("launcher: bundle: " + (dir_ / "missing.sh") + "\n"))
      << start.err;
}

// Each refusal names its reason and leaves nothing behind: no bundle, no half-made folder.
TEST_F(MakeApp, RefusesWhatWouldMakeABrokenBundle) {
  struct Case {
    const char* name;
    std::string out;
    std::string build;
    std::string message;  // standard error
    const char* remove;   // a file of the build removed first, relative to it
  } cases[] = {
      {"a dotted build number", app_, "1.2",
       "the build number must be a whole number from 0 to 1000000009, not '1.2'", nullptr},
      {"a build number past the largest", app_, "1000000010",
       "the build number must be a whole number from 0 to 1000000009, not '1000000010'", nullptr},
      {"a signed build number", app_, "+12",
       "the build number must be a whole number from 0 to 1000000009, not '+12'", nullptr},
      {"a name without .app", dir_ / "Applications/Umbravel Launcher", "1",
       "the bundle's name must end in .app: " + (dir_ / "Applications/Umbravel Launcher"),
       nullptr},
      {"a font without its licence", app_, "1",
       build_ + "/art/Cinzel.ttf has no licence beside it (" + build_ + "/art/Cinzel-OFL.txt)",
       "art/Cinzel-OFL.txt"},
      {"no launcher in the build", app_, "1",
       "no launcher in the build: " + build_ + "/UmbravelLauncher", "UmbravelLauncher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove) fs::rename(build_ + "/" + c.remove, dir_ / "aside");
    const ProcessResult made = Make(c.out, c.build);
    if (c.remove) fs::rename(dir_ / "aside", build_ + "/" + c.remove);
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, "make-app: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(c.out));
    EXPECT_TRUE(!fs::exists(dir_ / "Applications") || fs::is_empty(dir_ / "Applications"));
  }
}

TEST_F(MakeApp, NeverReplacesAnExistingBundle) {
  WriteText(app_ + "/Contents/Info.plist", "the player's app");
  const ProcessResult made = Make(app_, "1236");
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.err, "make-app: " + app_ + " already exists; remove it first\n");
  EXPECT_EQ(ReadText(app_ + "/Contents/Info.plist"), "the player's app");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Applications"), {}), 1);
}

}  // namespace
