// platform::OpenUrl: hands an address to the system's browser and says whether that worked.
// Called on the window's main thread (the website sign-in and its key page). The Linux body runs
// the desktop's opener itself, so that an opener that is missing or fails is known; the macOS
// body is SDL's call, which Launch Services answers.
#pragma once

#include <string>

namespace platform {

// Opens `url` in the browser. False when no opener could be started, or it reported a failure
// within `wait_ms` milliseconds; an opener still running then is taken to be opening the
// page. Nothing about the address reaches the launcher's standard error or log: it may carry
// the sign-in's state.
bool OpenUrl(const std::string& url, int wait_ms = 3000);

}  // namespace platform
