#include "launcher/executable_path.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

// The longest path the platform call may return; a longer one counts as not found.
constexpr size_t kPathBuffer = 4096;

// The path as the system reports it, or empty. Linux only: other platforms have their own call
// (on macOS the executable path of the dynamic loader) and until one is wired up a launcher
// there behaves as one outside a bundle.
std::string SystemExecutablePath() {
#if defined(__linux__)
  char buffer[kPathBuffer];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink truncates silently: a result that fills the buffer may have been cut short.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
#else
  return std::string();
#endif
}

}  // namespace

std::string ExecutablePath() {
  const std::string path = SystemExecutablePath();
  if (path.empty()) return std::string();
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::string() : canonical.string();
}
