#include "launcher/platform/descriptors.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>

namespace platform {

// The open descriptors are listed in /proc/self/fd, so only those are touched.
void MarkInheritedCloseOnExec() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return;
  const int own = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == own) continue;
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(folder);
}

}  // namespace platform
