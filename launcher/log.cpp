/*
 * Keeps one path string that OpenLauncherLog sets and LogLine reads; while it is empty, lines go
 * to standard error alone.
 */
#include "launcher/log.h"

#include <cstdio>
#include <cstdlib>

#include "launcher/environment.h"

namespace {

// Built on first use, so a line logged before OpenLauncherLog finds an empty path.
std::string& MutableLogPath() {
  static std::string path;
  return path;
}

}  // namespace

const std::string& LogPath() { return MutableLogPath(); }

void OpenLauncherLog() {
  std::string& path = MutableLogPath();
  path.clear();
  if (!EnvSet("UMBRAVEL_PACKAGE_ROOT")) return;
  path = EnvValue("UMBRAVEL_PACKAGE_ROOT") + "/launcher.log";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    path.clear();  // not fatal: lines still reach standard error
    return;
  }
  std::fclose(file);
}

void LogLine(const std::string& message) {
  std::fprintf(stderr, "launcher: %s\n", message.c_str());
  if (LogPath().empty()) return;
  if (FILE* file = std::fopen(LogPath().c_str(), "a")) {
    std::fprintf(file, "%s\n", message.c_str());
    std::fclose(file);
  }
}

void ReportStartupFailure(const std::string& message, const std::string& detail) {
  // "no data" with detail "disk" logs "error: no data (disk)"; an empty detail drops the brackets.
  LogLine("error: " + message + (detail.empty() ? "" : " (" + detail + ")"));
}

void OnTerminate() {
  LogLine("crash: an unexpected error (std::terminate)");
  // A terminate handler must not return to its caller.
  std::abort();
}
