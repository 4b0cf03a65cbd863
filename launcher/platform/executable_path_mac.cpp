#include "launcher/platform/executable_path.h"

#include <mach-o/dyld.h>

#include <cstdint>

namespace platform {

// _NSGetExecutablePath gives the path the executable was started by (it may hold links or
// "..": the caller makes it canonical); it fails when the buffer is too small.
std::string SystemExecutablePath() {
  char buffer[4096];
  uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) != 0) return std::string();
  return std::string(buffer);
}

}  // namespace platform
