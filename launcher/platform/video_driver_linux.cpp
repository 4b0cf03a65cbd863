#include "launcher/platform/video_driver.h"

#include <SDL.h>

#include <cstdlib>

namespace platform {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] != '\0';
}

}  // namespace

bool HasDisplaySession() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

void ChooseVideoDriver() {
  if (Set("SDL_VIDEODRIVER")) return;  // the player's or the test's explicit choice
  if (Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

}  // namespace platform
