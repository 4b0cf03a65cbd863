#include "launcher/platform/video_driver.h"

namespace platform {

// Cocoa is SDL's only video driver on macOS. DISPLAY may be set there (XQuartz), which must not
// send SDL to an X11 driver it was not built with.
void ChooseVideoDriver() {}

bool HasDisplaySession() { return true; }

}  // namespace platform
