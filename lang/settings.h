// The saved language choice: the "language" line of the launcher's settings file, launcher.ini.
// Lang::Current reads it on first use (any thread); Lang::WriteSetting serves a caller that
// changes the language alone (window thread). The launcher's own choices writer writes the line
// together with the other choices.
#pragma once

#include <string>
#include <string_view>

namespace Lang {

// UMBRAVEL_LAUNCHER_CONFIG; else UMBRAVEL_PACKAGE_ROOT + "/launcher.ini"; else the home
// (UMBRAVEL_HOME, or HOME or "." followed by "/umbravel") + "/launcher.ini". Read afresh each call.
std::string LauncherConfigPath();

// Normalize of the value of the first line whose key (before the first "=", trimmed, any case)
// is "language"; "" when the file is missing or has no such line.
std::string ReadSetting(const std::string& path);

// Keeps every other line of the file, comments and blank lines included, drops all language
// lines and appends "language=" + code (as given, not normalised). The new content goes to a
// temporary file beside the settings file, is flushed to disk and then renamed over it, so a
// crash mid-write never loses the player's other settings. Creates missing folders. On failure
// returns false and, when `error` is given, says what failed with the path and the cause.
bool WriteSetting(const std::string& path, std::string_view code, std::string* error = nullptr);

// The one writer of launcher.ini, for WriteSetting and the launcher's choices: `text` goes to a
// temporary file beside the file, is flushed and renamed over it, so a crash mid-write never
// loses the player's other settings. A symbolic link stays a link and its target is written; a
// file without write permission stays as it is (false); in a folder that takes no new files an
// existing file is rewritten in place; a new file is made 0666 less the umask, an old file keeps
// its permission bits. Makes no folders. On failure returns false and, when `error` is given,
// says what failed with the path and the cause.
bool ReplaceSettingsFile(const std::string& path, const std::string& text, std::string* error);

// The system calls of the settings writer that tests replace to simulate a disk failing at the
// moment of flushing or renaming. Not for use while another thread writes settings.
struct SettingsFileCalls {
  int (*flush)(int fd);  // 0, or -1 with errno set
  int (*rename)(const char* from, const char* to);
};
// Null puts the real calls back.
void SetSettingsFileCallsForTesting(const SettingsFileCalls* calls);

}  // namespace Lang
