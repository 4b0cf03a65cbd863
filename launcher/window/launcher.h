// Launcher: the one object that holds the window's whole state, created by the start-up on the
// main thread's stack and alive until the run ends. It begins with the player's choices; the
// screen state below is read by drawing and changed only by input handling. Main thread.
#pragma once

#include "launcher/choices.h"
#include "launcher/size.h"

// Which option list is open (-1 none).
enum OpenList : int { kNoList = -1, kVersionList = 0, kResolutionList = 1, kDisplayList = 2,
                      kLanguageList = 3 };

struct Launcher {
  LaunchChoices choices;

  // The desktop in points: the desktop display mode, or --desktop. Decides the offered
  // resolutions and the window's size.
  Size desktop{1920, 1080};

  int open_list = kNoList;
  bool warning_shown = false;        // the Original warning dialog is open
  bool started_in_original = false;  // the run began with the Original edition chosen
  bool left_original = false;        // the player moved from Original to Emberwake this run
};
