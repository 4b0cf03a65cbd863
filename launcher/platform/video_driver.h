// platform::ChooseVideoDriver and HasDisplaySession: which of SDL's video drivers the launcher
// asks for, and whether there is a display to ask at all, before SDL's video starts (main thread,
// once). On Linux SDL tries Wayland first, and where Wayland is not running that probe fails
// noisily ("error: XDG_RUNTIME_DIR is invalid or not set") and costs time; on an X session the
// X11 driver is then asked for directly, and a run that only wants the desktop's size does not
// start SDL's video where there is no session at all. A driver named in SDL_VIDEODRIVER is
// always left to SDL, and a failure of the driver chosen is reported as any other: nothing is
// hidden. macOS has one driver (Cocoa), so its body chooses nothing.
#pragma once

namespace platform {

void ChooseVideoDriver();

// True when the session has a display to ask: on Linux DISPLAY or WAYLAND_DISPLAY is set (not
// empty); on macOS always (the window server's absence shows as SDL's own failure).
bool HasDisplaySession();

}  // namespace platform
