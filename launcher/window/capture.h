// --capture: draws one frame of the main screen off-screen, through SDL's software renderer,
// into a PNG file. No window is made and no event loop runs. Main thread.
#pragma once

#include <string>

struct Launcher;

// Draws the launcher's current state at width x height and saves it to `path`. `hover` is the
// --hover word. Returns the exit status: 0 when the PNG was saved, 1 otherwise.
int CaptureScreen(Launcher& launcher, const std::string& path, int width, int height,
                  const std::string& hover);
