// Starting the game: the check that there is something to start, the Original edition's own
// folder (links into the shared game data, minus the remastered art, plus a one-time copy of
// the player's settings), and the hand-over of the process to the play script. Main thread;
// the window calls PrepareToStart only while no update is running.
#pragma once

#include <string>

#include "launcher/choices.h"
#include "launcher/launch_settings.h"

// True when the game may start; otherwise false with the reason, translated, for the player in
// `message`.
[[nodiscard]] bool PrepareToStart(const LaunchChoices& choices, std::string& message);

// Builds ClassicFolder() for the Original edition. False with the reason in `message`; links
// that could be made stay made, and the next attempt repairs what it can. The folder and its
// Data and Data/Ui are made real folders first (a link there is replaced, never followed), so
// nothing is ever written or removed outside the classic folder.
[[nodiscard]] bool PrepareClassicFolder(std::string& message);

// Makes `link` a symbolic link to `target`, leaving a link that is already right untouched.
bool LinkTo(const std::string& target, const std::string& link);

// Turns UseXbrz off in a UserOption.set text: the digits of the first "<digits>\tUseXbrz\n" that
// begins a line become "0". False when the text has no such line (it is then left as it was).
bool TurnOffXbrz(std::string& options);

// Sets the game's environment and replaces this process with /bin/bash running the play
// script. Returns only when that fails, with the reason.
std::string StartGame(const LaunchSettings& settings);
