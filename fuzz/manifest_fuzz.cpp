// update::ParseManifest on any bytes, then what the service does with a list it accepted:
// plans from nothing and from each listed version, and the archives offered for repairs.
// Whatever the list says, an archive to download is a plain file name.
#include "fuzz/fuzz_support.h"
#include "launcher/update/feed/file_index.h"
#include "launcher/update/feed/manifest.h"
#include "launcher/update/feed/plan.h"

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

void CheckPlan(const update::Manifest& manifest, int32_t installed) {
  update::Plan plan;
  std::string error;
  if (!update::MakePlan(manifest, installed, update::Platform(), plan, error)) return;
  fuzz::Require(plan.to == manifest.latest || plan.to == installed, "a plan ends at latest");
  // The sum saturates: sizes from the list are untrusted and may add up past 64 bits, and a
  // wrapped total would pass the free-space check.
  uint64_t bytes = 0;
  for (const update::Archive& archive : plan.archives) {
    fuzz::Require(PlainName(archive.file), "archives to download are plain file names");
    bytes = archive.size > UINT64_MAX - bytes ? UINT64_MAX : bytes + archive.size;
  }
  fuzz::Require(bytes == plan.bytes, "the plan's size is the sum of its archives, saturated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  update::Manifest manifest;
  std::string error;
  if (!update::ParseManifest(fuzz::AsText(data, size), manifest, error)) {
    fuzz::Require(!error.empty(), "a refusal says why");
    return 0;
  }
  CheckPlan(manifest, 0);
  for (const update::Patch& patch : manifest.patches) {
    CheckPlan(manifest, patch.version - 1);
    CheckPlan(manifest, patch.version);
  }
  for (const auto& [name, archive] : update::OfferedArchives(manifest, update::Platform())) {
    fuzz::Require(PlainName(name) && name == archive.file, "offered archives are plain names");
  }
  return 0;
}
