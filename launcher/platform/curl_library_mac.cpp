#include "launcher/platform/curl_library.h"

namespace platform {

// macOS keeps its libraries in the dyld shared cache; dlopen finds them by their usual path.
const char* CurlLibraryFile() { return "/usr/lib/libcurl.4.dylib"; }

}  // namespace platform
