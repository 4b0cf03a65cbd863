// update.ini on any bytes: update::LoadConfig reads it into a configuration the updater can
// use, whatever the file holds.
#include "fuzz/fuzz_support.h"
#include "launcher/update/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    for (const char* name :
         {"UMBRAVEL_UPDATE_URL", "UMBRAVEL_UPDATE_PUBLIC_KEY", "UMBRAVEL_UPDATE_CA_FILE"}) {
      unsetenv(name);
    }
    return true;
  }();
  (void)ready;
  const std::string folder = fuzz::Scratch() + "/game";
  fuzz::WriteFile(folder + "/update.ini", fuzz::AsText(data, size));
  const update::Config config = update::LoadConfig(folder);
  fuzz::Require(config.root == folder, "the game folder stays");
  fuzz::Require(config.url.empty() || config.url.back() != '/', "no trailing slash");
  fuzz::Require(config.retries >= 0, "a retry count");
  return 0;
}
