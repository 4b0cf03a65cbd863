// The choices file (launcher.ini) on any bytes: read as the start-up reads it, whatever it
// holds the choices stay within their ranges, and what is saved reads back the same.
#include "fuzz/fuzz_support.h"
#include "launcher/choices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("UMBRAVEL_LAUNCHER_CONFIG", (fuzz::Scratch() + "/launcher.ini").c_str(), 1);
    setenv("UMBRAVEL_PACKAGE_ROOT", (fuzz::Scratch() + "/package").c_str(), 1);
    return true;
  }();
  (void)ready;
  fuzz::WriteFile(fuzz::Scratch() + "/launcher.ini", fuzz::AsText(data, size));
  LaunchChoices choices;
  ReadChoices(choices);
  fuzz::Require(choices.edition == kEmberwake || choices.edition == kOriginal, "an edition");
  fuzz::Require(choices.display_mode >= 0 && choices.display_mode <= 2, "a display mode");
  // A line may end in CR LF, so reading drops one carriage return at the end of a line: a value
  // that itself ends in one (only the background path can) loses it on the next read. Apart
  // from that, what is saved reads back the same.
  if (!choices.background.empty() && choices.background.back() == '\r') return 0;
  const std::string saved = ChoicesText(choices);
  fuzz::WriteFile(fuzz::Scratch() + "/launcher.ini", saved);
  LaunchChoices again;
  ReadChoices(again);
  fuzz::Require(ChoicesText(again) == saved, "what is saved reads back the same");
  return 0;
}
