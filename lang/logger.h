// The library's one log slot. The launcher installs no logger, so the library's own lines
// (refused translation rows, the load summary) are dropped unless a caller, usually a test or a
// tool, sets one. The slot has no lock: set it before other threads use the library.
#pragma once

#include <functional>
#include <string>

namespace Lang {

using Logger = std::function<void(const std::string& line)>;

// Replaces the previous logger, which is destroyed; an empty one turns logging off.
void SetLogger(Logger logger);

// Hands one line, without a line end, to the logger when one is set.
void Log(const std::string& line);

}  // namespace Lang
