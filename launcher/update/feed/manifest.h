// update::Manifest: the update list (latest.json) as validated data: the newest version, the
// patches that lead to it, the full install and the repair's file index. ParseManifest is called
// by the update service on its worker after the list's signature was checked; MakePlan (plan.h)
// and the repair read the result. Plain values, owned by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// One downloadable zip archive.
struct Archive {
  std::string file;            // a single file name, no folders
  std::string sha256;          // 64 hexadecimal digits, either case
  std::string platform = "all";  // "all", or the platform word of the builds it serves
  std::string url;             // empty: formed from the list's base_url and the file name
  uint64_t size = 0;           // download size in bytes; 0 when not given
  uint64_t files = 0;          // files inside; 0 when not given
  uint64_t unpacked = 0;       // unpacked bytes; 0 when not given
};

// One step from version - 1 to version.
struct Patch {
  int32_t version = 0;  // at least 1
  std::string note;     // shown for the step; may be empty
  std::string date;
  std::string label;    // display label of the version; may be empty
  std::vector<Archive> archives;
};

struct Manifest {
  int32_t latest = 0;
  int32_t min_launcher = 0;  // launcher generation required; this launcher is generation 1
  int64_t issued = 0;        // issue stamp; the service refuses a list older than one seen
  std::string base_url;
  std::vector<Patch> patches;  // ascending, versions unique
  int32_t full_base = 0;       // version a full install reaches; 0 when there is none
  std::vector<Archive> full_archives;
  Archive files_index;  // the repair's file list; its file is empty when the list has none

  // The patch with that version, or null.
  const Patch* Find(int32_t version) const;
  // Version to label, for every patch whose label is not empty.
  std::map<int32_t, std::string> Labels() const;
};

// Resets `manifest`, then reads and validates the list. On failure `error` holds one plain
// English message and the manifest is partly filled (callers discard it).
[[nodiscard]] bool ParseManifest(std::string_view text, Manifest& manifest, std::string& error);

// The version's label from Labels(), or the version in decimal.
std::string VersionText(int32_t version, const std::map<int32_t, std::string>& labels);

// Progress estimates for an archive whose list gives no count of files or unpacked bytes.
uint64_t EstimatedFiles(const Archive& archive);
uint64_t EstimatedUnpacked(const Archive& archive);

// This launcher's platform word, "mac".
const char* Platform();

// Whether an archive is meant for builds of this platform word ("all" serves every platform).
bool ServesPlatform(const Archive& archive, std::string_view platform);

}  // namespace update
