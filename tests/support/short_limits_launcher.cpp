// The launcher as built, for the end-to-end tests that meet its transfer limits: the same
// start-up and run modes, with the update service's test hooks set before anything runs. A list
// fetch is given up after 3 s instead of 20, a download below 512 B/s after 1 s instead of 30,
// and the waits between download attempts are skipped; the production values stay in the
// launcher itself.
#include "launcher/startup.h"
#include "launcher/update/http.h"
#include "launcher/update/install/system_calls.h"

int main(int argc, char** argv) {
  update::Http::TransferLimits limits;
  limits.list_seconds = 3;
  limits.connect_seconds = 3;
  limits.low_speed_seconds = 1;
  update::Http::SetLimitsForTests(limits);
  update::ScopedSystemCalls no_waits({.sleep = [](int) {}});
  return LauncherMain(argc, argv);
}
