// macOS: SDL_OpenURL hands the address to Launch Services (LSOpenCFURLRef), which answers at
// once whether a handler took it; no opener process of ours runs and nothing is printed.
#include "launcher/platform/open_url.h"

#include <SDL.h>

namespace platform {

bool OpenUrl(const std::string& url, int /*wait_ms*/) { return SDL_OpenURL(url.c_str()) == 0; }

}  // namespace platform
