/*
 * Canonicalises the path the platform reports, using the error_code overload so that a filesystem
 * failure gives an empty string, not an exception.
 */
#include "launcher/executable_path.h"

#include <filesystem>
#include <system_error>

#include "launcher/platform/executable_path.h"

std::string ExecutablePath() {
  const std::string path = platform::SystemExecutablePath();
  if (path.empty()) return std::string();
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::string() : canonical.string();
}
