// The system calls of the sign-in, in one place: the listening sockets on 127.0.0.1 and [::1],
// accepting,
// waiting, receiving and sending, and the system's randomness, each retried here when a signal
// interrupts it (EINTR). OpenLoopbackListener and the randomness run on the main thread
// (Listener::Start); the rest on the listener thread.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace loopback::sys {

// Calls `call` again for as long as it fails with EINTR; returns its first other result.
template <typename Call>
auto RetryOnEintr(Call call) -> decltype(call()) {
  while (true) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Owns one socket descriptor and closes it at the end of its life.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }  // -1 when none
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
};

// The listening sockets of the sign-in: 127.0.0.1 and, where the system has IPv6, [::1] at the
// same port. A browser sent to "localhost" may try either; holding both means no other local
// process can take the one we leave free and receive the answer.
struct LoopbackListeners {
  Socket v4;
  Socket v6;  // closed where the system has no IPv6 loopback
};

// Listens on 127.0.0.1 at a port the system picks and on [::1] (IPv6 only) at that same port,
// both close-on-exec and non-blocking. When [::1] is taken at that port, both are given back
// and the system picks again (up to 16 times). Errors: "socket failed", "could not listen on
// 127.0.0.1" (also for a port below 1024, which no system should hand out for port 0), "could
// not listen on [::1] at the port of 127.0.0.1".
bool OpenLoopbackListeners(int backlog, LoopbackListeners& listeners, int& port,
                           std::string& error);

enum class Wait { Ready, Nothing, Failed };

// Waits up to `timeout_ms` for a connection on either listening socket (`second` may be -1);
// `ready` receives the socket to accept from. Nothing and Failed as WaitFor.
Wait WaitForEither(int first, int second, int timeout_ms, int& ready);

// Waits up to `timeout_ms` for the socket to be readable (a connection or data, or the peer's
// end), or writable when `for_writing`. A wait cut short by a signal answers Nothing: every
// caller loops with a fresh time-out, so the wait never runs longer than asked.
Wait WaitFor(int fd, bool for_writing, int timeout_ms);

// One pending connection, close-on-exec, non-blocking and without SIGPIPE; a closed Socket
// when there is none (another thread's signal, a peer that left before it was accepted).
Socket AcceptConnection(int listen_fd);

// recv and send on a non-blocking connection: -1 with errno EAGAIN/EWOULDBLOCK when they would
// wait. Sending never raises SIGPIPE.
ssize_t ReceiveSome(int fd, char* data, std::size_t size);
ssize_t SendSome(int fd, const char* data, std::size_t size);

// `size` (at most 256) secure random bytes from the system (getentropy), or false.
bool SystemEntropy(unsigned char* out, std::size_t size);

// The first `size` bytes of the file at `path`; false when it cannot be opened or is shorter.
bool ReadFileStart(const std::string& path, unsigned char* out, std::size_t size);

}  // namespace loopback::sys
