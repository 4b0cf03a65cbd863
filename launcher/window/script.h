// Scripted steps for the window: clicks on named elements, key presses, waits and screenshots,
// fed one per pass of the event loop as SDL events, exactly as a person's input would arrive.
// Used for layout checks in every language and for demonstrations. Main thread.
#pragma once

#include <string>
#include <vector>

struct Launcher;

// The steps of a --script text: cut at ";", trimmed of spaces and tabs, empty pieces dropped.
std::vector<std::string> ParseScript(const std::string& text);

// Runs one step; false (after printing why) when it failed. The script goes on either way.
bool RunScriptStep(Launcher& launcher, const std::string& step);
