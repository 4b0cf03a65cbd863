#include "launcher/platform/executable_path.h"

#include <unistd.h>

namespace platform {

std::string SystemExecutablePath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink truncates silently: a result that fills the buffer may have been cut short.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace platform
