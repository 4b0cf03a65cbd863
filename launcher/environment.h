// Reading the process environment. A variable counts as set only when it is present and not
// empty. Nothing is cached: every call reads the environment afresh, so a variable set earlier
// in the run is seen by every later call. Main thread (setenv elsewhere is not thread-safe).
#pragma once

#include <string>

// The variable's value, or the empty string when it is absent.
std::string EnvValue(const char* name);

// True when the variable is present and not empty.
bool EnvSet(const char* name);
