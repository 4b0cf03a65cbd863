/*
 * Sets chosen environment variables and checks the paths that the folder functions derive from
 * them. Each table case runs under its own FolderEnv, which clears the launcher's variables before
 * setting the case's own. A last test changes the environment between two calls to show that the
 * answer is not remembered.
 */
#include "launcher/folders.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/scoped_env.h"

namespace {

using Env = std::map<std::string, std::string>;

// Runs with exactly the given launcher variables (and HOME) set; the rest unset.
class FolderEnv {
 public:
  // Clears every listed name first, so a variable from the developer's shell cannot leak into a
  // case that leaves it out. A variable newly read by the folder functions belongs in this list
  // too.
  explicit FolderEnv(const Env& env) {
    for (const char* name : {"UMBRAVEL_PACKAGE_ROOT", "UMBRAVEL_HOME", "HOME",
                             "UMBRAVEL_LAUNCHER_CONFIG", "UMBRAVEL_PLAY_SCRIPT",
                             "UMBRAVEL_GAME_BINARY"}) {
      scoped_.Unset(name);
    }
    for (const auto& [name, value] : env) scoped_.Set(name, value);
  }

 private:
  testing_support::ScopedEnv scoped_;
};

// The table fills this by position, and six of the members are strings, so a swapped pair still
// compiles.
struct Expected {
  bool in_package;
  std::string user, data, choices, play, classic, binary;
};

TEST(Folders, FollowTheEnvironment) {
  const std::string dev_binary = "/openumbravel-client/build/presets/linux-release/bin/Umbravel";
  // A package root moves everything except the user folder, which still follows HOME.
  // UMBRAVEL_HOME is used without adding "/umbravel", so "/u" gives "/u/gamedata". Paths are
  // joined and compared as text: the root "/p/" gives "/p//game".
  const struct {
    const char* name;
    Env env;
    Expected expected;
  } cases[] = {
      {"home only", {{"HOME", "/h"}},
       {false, "/h/umbravel", "/h/umbravel/gamedata", "/h/umbravel/launcher.ini",
        "/h/umbravel/play.sh", "/h/umbravel/classic", "/h/umbravel" + dev_binary}},
      {"nothing set: relative to the current folder", {},
       {false, "./umbravel", "./umbravel/gamedata", "./umbravel/launcher.ini",
        "./umbravel/play.sh", "./umbravel/classic", "./umbravel" + dev_binary}},
      {"empty HOME counts as unset", {{"HOME", ""}},
       {false, "./umbravel", "./umbravel/gamedata", "./umbravel/launcher.ini",
        "./umbravel/play.sh", "./umbravel/classic", "./umbravel" + dev_binary}},
      {"UMBRAVEL_HOME is taken as it is", {{"HOME", "/h"}, {"UMBRAVEL_HOME", "/u"}},
       {false, "/u", "/u/gamedata", "/u/launcher.ini", "/u/play.sh", "/u/classic",
        "/u" + dev_binary}},
      {"package", {{"HOME", "/h"}, {"UMBRAVEL_PACKAGE_ROOT", "/p"}},
       {true, "/h/umbravel", "/p/game", "/p/launcher.ini", "/p/build_and_play.command",
        "/p/classic", "/p/src/build/mac-release/bin/Umbravel"}},
      {"package root with a trailing slash is joined as text", {{"UMBRAVEL_PACKAGE_ROOT", "/p/"}},
       {true, "./umbravel", "/p//game", "/p//launcher.ini", "/p//build_and_play.command",
        "/p//classic", "/p//src/build/mac-release/bin/Umbravel"}},
      {"empty package root counts as unset", {{"HOME", "/h"}, {"UMBRAVEL_PACKAGE_ROOT", ""}},
       {false, "/h/umbravel", "/h/umbravel/gamedata", "/h/umbravel/launcher.ini",
        "/h/umbravel/play.sh", "/h/umbravel/classic", "/h/umbravel" + dev_binary}},
      {"explicit paths win, even in a package",
       {{"UMBRAVEL_PACKAGE_ROOT", "/p"}, {"UMBRAVEL_LAUNCHER_CONFIG", "/c.ini"},
        {"UMBRAVEL_PLAY_SCRIPT", "/s.sh"}, {"UMBRAVEL_GAME_BINARY", "/bin/game"}},
       {true, "./umbravel", "/p/game", "/c.ini", "/s.sh", "/p/classic", "/bin/game"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so it must stay in scope until the last comparison.
    FolderEnv env(c.env);
    EXPECT_EQ(InPackage(), c.expected.in_package);
    EXPECT_EQ(UserFolder(), c.expected.user);
    EXPECT_EQ(GameDataFolder(), c.expected.data);
    EXPECT_EQ(ChoicesPath(), c.expected.choices);
    EXPECT_EQ(PlayScriptPath(), c.expected.play);
    EXPECT_EQ(ClassicFolder(), c.expected.classic);
    EXPECT_EQ(GameBinaryPath(), c.expected.binary);
  }
}

TEST(Folders, SeeAVariableSetAfterTheFirstCall) {
  FolderEnv env(Env{{"HOME", "/h"}});
  EXPECT_EQ(ChoicesPath(), "/h/umbravel/launcher.ini");
  // Set behind the helper's back, after a call has already answered. A path cached by that first
  // call would still be the one under /h.
  setenv("UMBRAVEL_PACKAGE_ROOT", "/later", 1);
  EXPECT_EQ(ChoicesPath(), "/later/launcher.ini");
}

}  // namespace
