// Where the window's pictures and fonts come from. The launcher's own art folder
// (UMBRAVEL_LAUNCHER_ART, else the package's or the developer tree's launcher/art) holds the
// background, logo, icon and the Cinzel font (and, in an app bundle, the launcher's translations
// in Lang/: LoadLanguage); the game's data and the system's fonts are the fall-backs. Lookups
// read the environment and the disk on every call. Main thread.
#pragma once

#include <string>
#include <vector>

class Canvas;

std::string ArtFolder();

// The first candidate that names an existing regular file (links followed); empty candidates
// are skipped. Empty when there is none.
std::string FirstExisting(const std::vector<std::string>& candidates);

// `chosen` is the player's background choice (may be empty).
std::string FindBackground(const std::string& chosen);
std::string FindLogo();
std::string FindIcon();

// Fills the canvas's four font paths and face indices: Cinzel (its bold as a named instance of
// the variable font) or Noto Serif, a CJK collection, and a sans face.
void LoadFonts(Canvas& canvas);
