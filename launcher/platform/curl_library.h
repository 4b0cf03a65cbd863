// platform::CurlLibraryFile: the file that dlopen is given for libcurl. The update service opens
// libcurl the first time it needs the network rather than at start-up (launcher/update/http.cpp):
// linked in, it and the two dozen libraries it needs cost every start about 20 ms before the
// window's first frame. Linux: the distribution's libcurl (its soname, found the way the
// dynamic linker finds any library); macOS: the system's own copy.
#pragma once

namespace platform {

const char* CurlLibraryFile();

}  // namespace platform
