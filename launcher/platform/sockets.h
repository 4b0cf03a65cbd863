// Sockets that never raise SIGPIPE: a browser that closes its end before the listener's answer
// is written must cost a failed send, not the launcher. Linux marks each send (MSG_NOSIGNAL);
// macOS marks the socket once (SO_NOSIGPIPE). Any thread.
#pragma once

namespace platform {

// Called once on every new socket; false (errno set) when the socket could not be marked.
bool KeepSigpipeAway(int fd);

// The flags every send() passes.
int SendFlags();

}  // namespace platform
