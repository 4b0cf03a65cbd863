// Scripted steps for the window: clicks on named elements, key presses, waits and screenshots,
// fed one per pass of the event loop as SDL events, exactly as a person's input would arrive.
// Used for layout checks in every language and for demonstrations. Main thread.
#pragma once

#include <string>
#include <vector>

struct Launcher;

// The steps of a --script text: cut at ";", trimmed of spaces and tabs, empty pieces dropped.
std::vector<std::string> ParseScript(const std::string& text);

enum class StepOutcome {
  kDone,
  kFailed,   // after printing why; the script goes on
  kWaiting,  // a step that waits for a state without holding up the loop: run it again next pass
};

// Runs one step, or one more look for the state a waiting step waits for.
StepOutcome RunScriptStep(Launcher& launcher, const std::string& step);
