// The launcher's command line: options, their values and the usage text. Parsing is pure so the
// start-up can print the usage and exit 2 on any failure. Main thread.
#pragma once

#include <string>
#include <vector>

#include "launcher/size.h"

struct CommandLine {
  std::string capture;  // --capture: PNG to draw one frame into (verbatim)
  std::string open;     // --open: list or notice to show open (lower-cased)
  std::string hover;    // --hover: element the capture draws hovered (lower-cased)
  std::string version;  // --version: emberwake or original (lower-cased)
  std::string display;  // --display: windowed, borderless or fullscreen (lower-cased)
  std::string script;   // --script: steps for the window to run (verbatim)
  Size size{1366, 768};  // --size: capture size
  Size desktop;          // --desktop: pretended desktop size; zero when not given
  Size res;              // --res: resolution for the chosen edition; zero when not given
  bool start = false;
  bool dry_run = false;
  bool advanced = false;
  bool update = false;
  bool repair = false;
};

// The five-line usage text, byte for byte.
const std::string& UsageText();

// Reads the arguments after the program name into `out`. False for an argument that is not an
// option (names are case-sensitive) or a --size that did not parse; the caller then prints the
// usage text and exits with status 2. A bad --res or --desktop only counts as not given.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out);
