#include "launcher/platform/durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int FlushFile(int fd) {
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
  // Some file systems (network shares, FAT) refuse F_FULLFSYNC: fsync is what they offer.
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// sync() schedules every file system's writes; a full flush of the drive then follows through
// the folder's own descriptor.
int FlushFileSystem(int folder_fd) {
  sync();
  return FlushFile(folder_fd);
}

}  // namespace platform
