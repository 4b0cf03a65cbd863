// update::ZipReader on any bytes: opened from a file (as the installer does), then every entry
// copied out. Whatever the directory claims, no copy delivers more than the entry's stated size.
#include "fuzz/fuzz_support.h"
#include "launcher/update/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Scratch() + "/archive.zip";
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  update::ZipReader reader;
  std::string error;
  if (!reader.Open(path, error)) {
    fuzz::Require(!error.empty() && reader.entries().empty(), "a refusal says why, keeps nothing");
    return 0;
  }
  for (const update::ZipEntry& entry : reader.entries()) {
    uint64_t delivered = 0;
    const bool copied = reader.Copy(
        entry, [&](const char*, size_t length) { delivered += length; return true; }, error);
    fuzz::Require(delivered <= entry.uncompressed_size, "never more than the stated size");
    if (copied) fuzz::Require(delivered == entry.uncompressed_size, "a copy is whole");
  }
  return 0;
}
