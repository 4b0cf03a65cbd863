// platform::SystemExecutablePath: the running executable's path as the system reports it, the
// one fact about the process that the app bundle's logic (launcher/app_bundle.h) needs. Empty
// when the system cannot say or the path does not fit in 4096 bytes. Any thread.
#pragma once

#include <string>

namespace platform {

std::string SystemExecutablePath();

}  // namespace platform
