// The launcher log: every line goes to standard error with a "launcher: " prefix and, inside a
// game package, is appended bare to <root>/launcher.log. The file is truncated once per run and
// opened and closed for every line, so a crash loses nothing already logged. Main thread only:
// LogLine takes no lock.
#pragma once

#include <string>

// The log file's path; empty when there is none (outside a package, or it could not be made).
const std::string& LogPath();

// Chooses the log file for this run: <UMBRAVEL_PACKAGE_ROOT>/launcher.log, truncated. When the
// variable is unset or the file cannot be created the run goes on without a file.
void OpenLauncherLog();

// "launcher: " + message on standard error; the bare message appended to the log file.
void LogLine(const std::string& message);

// Logs "error: " + message, with " (" + detail + ")" when there is a detail. The caller then
// ends the run with status 1.
void ReportStartupFailure(const std::string& message, const std::string& detail);

// The terminate handler: logs "crash: an unexpected error (std::terminate)" and aborts.
[[noreturn]] void OnTerminate();
