// The repair's file index (after gunzip) on any bytes: every entry it accepts names a safe path
// below the game folder and an archive the list offers.
#include "fuzz/fuzz_support.h"
#include "launcher/update/feed/file_index.h"
#include "launcher/update/feed/safe_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<std::string, update::Archive> offered;
  for (const char* name : {"full-1.zip", "full-3.zip", "patch-2.zip", "patch-3.zip", "patch-4.zip"}) {
    update::Archive archive;
    archive.file = name;
    offered[name] = archive;
  }
  std::vector<update::FileIndexEntry> entries;
  std::string error;
  if (!update::ReadFileIndex(fuzz::AsText(data, size), offered, entries, error)) {
    fuzz::Require(!error.empty(), "a refusal says why");
    return 0;
  }
  for (const update::FileIndexEntry& entry : entries) {
    fuzz::Require(update::SafeRelPath(entry.path), "indexed paths stay in the game folder");
    fuzz::Require(offered.count(entry.archive) == 1, "indexed archives are offered ones");
  }
  return 0;
}
