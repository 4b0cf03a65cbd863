/*
 * Does both per-file flushes with one fsync loop; the drive-cache step ignores its descriptor and
 * succeeds.
 */
#include "launcher/platform/durable.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

int FlushFile(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int FlushToDrive(int fd) { return FlushFile(fd); }

int FlushDriveCache(int) { return 0; }


}  // namespace platform
