/*
 * Returns a name without a slash, which makes dlopen search for it.
 */
#include "launcher/platform/curl_library.h"

namespace platform {

const char* CurlLibraryFile() { return "libcurl.so.4"; }

}  // namespace platform
