// The program's entry point: keeps the arguments, opens the launcher log, reads the command
// line and the saved choices, learns the desktop size and hands over to the run mode the
// command line asks for. Main thread.
#pragma once

#include <string>

#include "launcher/command_line.h"
#include "launcher/window/launcher.h"

// The whole run; returns the process's exit status.
int LauncherMain(int argc, char** argv);

// The language the run starts in: UMBRAVEL_LANG when it names a language, else the saved
// choice, else the system's.
std::string StartupLanguage(const LaunchChoices& choices);

// Applies --version, --display, --res, --advanced and --open to the launcher's state.
void ApplyCommandLine(const CommandLine& command_line, Launcher& launcher);
