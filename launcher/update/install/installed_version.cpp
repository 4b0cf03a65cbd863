/*
 * Reads a game folder's version number through the shared parser and replaces it by way of a
 * flushed draft and a rename.
 */
#include "launcher/update/install/installed_version.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "launcher/update/feed/version.h"
#include "launcher/update/install/system_calls.h"

namespace update {

int32_t ReadInstalledVersion(const std::string& folder) {
  std::ifstream in(folder + "/VERSION", std::ios::binary);
  std::ostringstream text;
  // A file that did not open adds nothing, so the parser receives empty text.
  text << in.rdbuf();
  return ParseVersionFile(text.str());
}

bool WriteInstalledVersion(const std::string& folder, int32_t version, std::string& error) {
  const std::string fresh = folder + "/VERSION.new";
  // Flushed before the rename; otherwise a power cut could keep the new name without its bytes.
  if (WriteFile(fresh, std::to_string(version) + "\n", true) != 0) {
    error = "cannot write the version file";
    return false;
  }
  if (const int failure = RenamePath(fresh, folder + "/VERSION")) {
    error = "cannot record the version: " + std::string(std::strerror(failure));
    return false;
  }
  SyncFolder(folder);  // ignored: the new number is in place; only its durability is less sure
  return true;
}

}  // namespace update
