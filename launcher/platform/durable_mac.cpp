#include "launcher/platform/durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int FlushToDrive(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int FlushDriveCache(int fd) {
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
  // Some file systems (network shares, FAT) refuse F_FULLFSYNC: fsync is what they offer. Any
  // other failure (the drive's own EIO) is the answer.
  if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY) return errno;
  return FlushToDrive(fd);
}

int FlushFile(int fd) { return FlushDriveCache(fd); }

}  // namespace platform
