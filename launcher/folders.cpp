/*
 * Resolves each path on demand from the environment. Where a path has its own variable, that value
 * wins and is returned with nothing appended; otherwise the package layout applies, and last the
 * user folder.
 */
#include "launcher/folders.h"

#include "launcher/environment.h"

namespace {

// The folder that holds the launcher's own files: the package root, else the user folder.
std::string HomeOfLauncherFiles() {
  return InPackage() ? PackageRoot() : UserFolder();
}

}  // namespace

// Paths are built from PackageRoot() only after this test, so an empty variable cannot yield
// "/game".
bool InPackage() { return EnvSet("UMBRAVEL_PACKAGE_ROOT"); }

std::string PackageRoot() { return EnvValue("UMBRAVEL_PACKAGE_ROOT"); }

std::string UserFolder() {
  if (EnvSet("UMBRAVEL_HOME")) return EnvValue("UMBRAVEL_HOME");
  // Without HOME this gives "./umbravel", which depends on the current directory.
  const std::string home = EnvSet("HOME") ? EnvValue("HOME") : std::string(".");
  return home + "/umbravel";
}

std::string GameDataFolder() {
  return InPackage() ? PackageRoot() + "/game" : UserFolder() + "/gamedata";
}

std::string ChoicesPath() {
  if (EnvSet("UMBRAVEL_LAUNCHER_CONFIG")) return EnvValue("UMBRAVEL_LAUNCHER_CONFIG");
  return HomeOfLauncherFiles() + "/launcher.ini";
}

std::string PlayScriptPath() {
  if (EnvSet("UMBRAVEL_PLAY_SCRIPT")) return EnvValue("UMBRAVEL_PLAY_SCRIPT");
  return InPackage() ? PackageRoot() + "/build_and_play.command" : UserFolder() + "/play.sh";
}

// PrepareClassicFolder removes entries by name below this folder, so it must stay apart from
// GameDataFolder().
std::string ClassicFolder() { return HomeOfLauncherFiles() + "/classic"; }

std::string GameBinaryPath() {
  if (EnvSet("UMBRAVEL_GAME_BINARY")) return EnvValue("UMBRAVEL_GAME_BINARY");
  if (InPackage()) return PackageRoot() + "/src/build/mac-release/bin/Umbravel";
  return UserFolder() + "/openumbravel-client/build/presets/linux-release/bin/Umbravel";
}
