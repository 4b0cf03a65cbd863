// The path of the running executable: the one service of the platform that the app bundle's
// path logic (app_bundle.h) needs. Main thread, though nothing here keeps state.
#pragma once

#include <string>

// The running executable's path made canonical (links resolved, a missing tail left as
// written), or the empty string when the platform cannot say, the path does not fit in 4096
// bytes, or it cannot be made canonical.
std::string ExecutablePath();
