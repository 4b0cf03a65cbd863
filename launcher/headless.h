// The console update and repair (--update, --repair): the same updater as the window, run to
// its end in a terminal or a script, with progress lines on standard output and an exit status
// a caller can test. Runs on the main thread, which waits while the updater's worker works.
#pragma once

#include <string>

#include "launcher/update/updater.h"

// The exit statuses of a console run.
enum HeadlessStatus {
  kHeadlessDone = 0,       // up to date after the check, or a repair finished without error
  kHeadlessError = 1,      // not in a package, or the check, update or repair failed
  kHeadlessOffline = 3,    // the check ended Offline
  kHeadlessUpdated = 10,   // an update was installed
};

// Checks, then repairs (`repair`) or installs an available update, in the package named by
// UMBRAVEL_PACKAGE_ROOT. Returns the exit status.
int Headless(bool repair);

// One progress line for a snapshot ("" for phases that show none): the percentage, the status,
// and the byte counts with rate and time left while downloading or verifying.
std::string ProgressLine(const update::Updater::State& state);
