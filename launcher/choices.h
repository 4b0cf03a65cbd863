// The player's choices of the last run and "launcher.ini", the file that keeps them.
// The start-up reads them once (ReadChoices); the window saves them after most clicks and when
// it closes (SaveChoices). Other run modes never write the file. Main thread.
#pragma once

#include <string>

#include "launcher/size.h"

enum Edition : int32_t { kEmberwake = 0, kOriginal = 1 };
enum DisplayMode : int32_t { kWindowed = 0, kBorderless = 1, kFullscreen = 2 };

struct LaunchChoices {
  int32_t edition = kEmberwake;
  int32_t display_mode = kWindowed;
  Size emberwake_resolution{1920, 1080};
  Size original_resolution{1024, 768};
  bool world_art = true;        // "4K world art"
  bool weather = true;          // "Weather effects"
  bool smooth_camera = true;    // "Smooth camera"
  bool sharp_interface = true;  // "Sharp interface"
  bool color_lights = true;     // "Coloured lights"
  bool soft_shadows = true;     // "Soft shadows"
  bool advanced = false;        // the window's Advanced fold is open
  std::string background;       // picture to use as the window's background; empty: the default
  std::string language;         // normalised language code; empty: not chosen

  // The resolution of the edition chosen now.
  Size& Resolution() { return edition == kOriginal ? original_resolution : emberwake_resolution; }
  const Size& Resolution() const {
    return edition == kOriginal ? original_resolution : emberwake_resolution;
  }
};

// Fills `choices` from the game's UserSet/Display.ini hint, then from launcher.ini at
// ChoicesPath(). Missing or unreadable files leave the fields as they are; never fails.
void ReadChoices(LaunchChoices& choices);

// The whole text SaveChoices writes for `choices`.
std::string ChoicesText(const LaunchChoices& choices);

// Rewrites launcher.ini at ChoicesPath() with Lang::ReplaceSettingsFile: through a temporary
// file beside it renamed over the old one, so a crash or a full disk never leaves a
// half-written file; a link is written through, a read-only file left alone. The folder is not
// created: when it does not exist nothing is written. Returns false with the
// cause in `error`; the launcher does not tell the player (a lost save only costs the choices).
bool SaveChoices(const LaunchChoices& choices, std::string& error);
