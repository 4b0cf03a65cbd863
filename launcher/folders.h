// Where the launcher finds everything: the game package (UMBRAVEL_PACKAGE_ROOT) or, outside a
// package, a per-user tree. Each function reads the environment afresh on every call, so a
// variable set at start-up is seen later. Paths are joined as text: no normalisation and no
// check that anything exists.
#pragma once

#include <string>

// True when UMBRAVEL_PACKAGE_ROOT is set (present and not empty).
bool InPackage();

// The package root, or the empty string outside a package.
std::string PackageRoot();

// UMBRAVEL_HOME, else $HOME (or ".") + "/umbravel".
std::string UserFolder();

// The game's data folder: root + "/game", else UserFolder() + "/gamedata".
std::string GameDataFolder();

// launcher.ini: UMBRAVEL_LAUNCHER_CONFIG, else root or UserFolder() + "/launcher.ini".
std::string ChoicesPath();

// The script that starts the game: UMBRAVEL_PLAY_SCRIPT, else the package's
// "build_and_play.command" or the user folder's "play.sh".
std::string PlayScriptPath();

// The Original edition's folder of links: root or UserFolder() + "/classic".
std::string ClassicFolder();

// The game executable: UMBRAVEL_GAME_BINARY, else the package's release build, else the
// developer tree's Linux build.
std::string GameBinaryPath();
