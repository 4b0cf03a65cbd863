// Turns the player's choices and the desktop size into what the game receives: environment
// variables, the play script's command with its ten-digit mode code, and a one-line description
// for people. Also owns the resolutions offered for each edition and display mode. Pure apart
// from reading the folders; main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "launcher/choices.h"
#include "launcher/size.h"

using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

struct LaunchSettings {
  EnvironmentList environment;        // variables for the game, in a fixed order
  std::vector<std::string> command;   // play script path, then the mode code
  std::string description;            // how the game will run, translated
  EnvironmentList extra_environment;  // filled by the window with the website sign-in
};

LaunchSettings MakeLaunchSettings(const LaunchChoices& choices, Size desktop);

// "0000000001" to "0000000006": the resolution's width class and windowed or not.
std::string ModeCode(const LaunchChoices& choices);

// The resolutions the player may choose for the current edition and display mode, in order.
std::vector<Size> OfferedResolutions(const LaunchChoices& choices, Size desktop);

// Makes the current edition's resolution one of the offered ones and returns its index in
// OfferedResolutions. Emberwake borderless changes nothing (it covers the whole screen).
int SnapResolution(LaunchChoices& choices, Size desktop);
