#include "launcher/platform/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// macOS has no /proc: every number below the descriptor table's size is tried (F_GETFD fails
// at once for one that is not open).
void MarkInheritedCloseOnExec() {
  const int most = getdtablesize();
  for (int fd = 3; fd < most; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace platform
