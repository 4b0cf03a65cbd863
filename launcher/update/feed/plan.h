// update::Plan and MakePlan: which archives bring the installed game to the list's latest
// version, either a chain of patches or a full install followed by patches, whichever downloads
// fewer bytes. Called by the update service's check and update jobs on the updater worker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/update/feed/manifest.h"

namespace update {

struct Plan {
  int32_t from = 0;  // the installed version given
  int32_t to = 0;    // latest, or the installed version when there is nothing to do
  bool full = false;  // the plan begins with a full install
  std::vector<Archive> archives;  // everything to download, in the order of installation
  std::vector<int32_t> versions;  // the patch versions applied, ascending
  uint64_t bytes = 0;             // sum of the archives' sizes
  std::vector<std::pair<int32_t, std::string>> notes;  // non-empty notes, newest version first
};

// Resets `plan` and fills it for `installed` (0: nothing installed) on `platform`. False with a
// translated message when the list needs a newer launcher or no route reaches the latest version.
[[nodiscard]] bool MakePlan(const Manifest& manifest, int32_t installed, std::string_view platform, Plan& plan,
              std::string& error);

}  // namespace update
