// The launcher inside a macOS app bundle: at start-up it publishes the bundle's places as
// environment variables, prepares the per-user game folder, and hands the process over to a
// newer copy of the app that an update installed in that folder. Outside a bundle all of this
// does nothing. Main thread; UseAppBundle runs before any other thread exists, and the window
// calls HandOverToNewerApp only while the updater is idle. The path logic is update::AppLayout.
#pragma once

#include <string>

// Start-up, right after KeepArguments: may replace the process with a newer app; otherwise sets
// UMBRAVEL_PACKAGE_ROOT and the bundle's own variables (a value the player set wins) and makes
// the game folder with the bundle's update.ini. A folder problem is printed and the start goes on.
void UseAppBundle();

// The running bundle's Contents folder; empty outside a bundle, without HOME, or when the
// executable's path cannot be found.
std::string RunningAppContents();

// When `game_folder` holds a newer app copy (update::NewerAppCopy), replaces this process with
// its launcher, same arguments, same environment minus the bundle's own variables. Returns only
// when there is no newer copy, no kept argument vector, or the copy could not be started (said
// on standard error; the variables are then as they were before the attempt).
void HandOverToNewerApp(const std::string& game_folder);
