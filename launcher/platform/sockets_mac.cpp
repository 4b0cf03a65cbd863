#include "launcher/platform/sockets.h"

#include <sys/socket.h>

namespace platform {

bool KeepSigpipeAway(int fd) {
  const int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
}

int SendFlags() { return 0; }  // the socket itself says so

}  // namespace platform
