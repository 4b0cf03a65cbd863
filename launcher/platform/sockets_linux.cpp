#include "launcher/platform/sockets.h"

#include <sys/socket.h>

namespace platform {

bool KeepSigpipeAway(int) { return true; }  // each send says so instead

int SendFlags() { return MSG_NOSIGNAL; }

}  // namespace platform
