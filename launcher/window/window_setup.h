// Opening and closing the launcher's window: its size from the desktop, the borderless window
// hidden until its first frame is drawn, the renderer with its fall-back, the Canvas (rebuilt
// when the window's size changes), the fonts and the drag-by-the-background hit-test. Main
// thread.
#pragma once

#include <functional>

#include "launcher/size.h"
#include "launcher/window/launcher.h"

// The window's size in points for a desktop: half its width, at least 1280, 16:9, within 90 %
// of the desktop.
Size WindowSizeFor(Size desktop);

// Creates the hidden window with its icon, the renderer and the Canvas, loads the fonts and
// installs the hit-test; the first frame is drawn aside meanwhile (Launcher::first_frame). False
// after reporting the failure (the run then ends with status 1).
bool OpenWindow(Launcher& launcher);

// Presents the first frame while the window is hidden (the one drawn aside, or else
// `draw_frame`), logs the window line, shows and raises the window, and draws again.
void ShowWindow(Launcher& launcher, const std::function<void()>& draw_frame);

// Replaces the Canvas after the window's size changed, with fonts loaded anew.
void RebuildCanvas(Launcher& launcher);

// Destroys the pictures' textures, the Canvas, the renderer and the window, in that order.
void CloseWindow(Launcher& launcher);
