// The argument vector exactly as the process received it, kept at the very start of the run so
// that a hand-over to a newer launcher can execute the same arguments. Main thread.
#pragma once

#include <string>
#include <vector>

void KeepArguments(int argc, char** argv);

// The kept arguments, program name first; empty before KeepArguments.
const std::vector<std::string>& KeptArguments();
