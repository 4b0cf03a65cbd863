// The console update and repair (--update, --repair): the same updater as the window, run to
// its end in a terminal or a script, with progress lines on standard output and an exit status
// a caller can test. Runs on the main thread, which waits while the updater's worker works.
#pragma once

#include <signal.h>

#include <string>

#include "launcher/update/updater.h"

// The exit statuses of a console run.
enum HeadlessStatus {
  kHeadlessDone = 0,       // up to date after the check, or a repair finished without error
  kHeadlessError = 1,      // not in a package, or the check, update or repair failed
  kHeadlessOffline = 3,    // the check ended Offline
  kHeadlessUpdated = 10,   // an update was installed
  // Stopped by SIGINT or SIGTERM (128 + the signal's number, as a shell reports a process a
  // signal ended): the job was stopped as the window's Stop does, its downloads kept.
  kHeadlessInterrupted = 128 + SIGINT,  // 130
  kHeadlessTerminated = 128 + SIGTERM,  // 143
};

// Checks, then repairs (`repair`) or installs an available update, in the package named by
// UMBRAVEL_PACKAGE_ROOT. Returns the exit status. While it runs, SIGINT and SIGTERM stop the
// job instead of the process (stop_signals.h).
int Headless(bool repair);

// One progress line for a snapshot ("" for phases that show none): the percentage, the status,
// and the byte counts with rate and time left while downloading or verifying.
std::string ProgressLine(const update::Updater::State& state);
