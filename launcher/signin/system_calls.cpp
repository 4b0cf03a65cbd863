#include "launcher/signin/system_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <utility>

#include "launcher/platform/sockets.h"

namespace loopback::sys {

namespace {

// Close-on-exec so the game, which replaces the launcher's process, inherits no socket;
// non-blocking so that no call can hold the listener thread past its 250 ms waits; no SIGPIPE
// for a browser that closed its end first.
bool Configure(int fd) {
  const int fd_flags = fcntl(fd, F_GETFD);
  const int fl_flags = fcntl(fd, F_GETFL);
  if (fd_flags < 0 || fl_flags < 0) return false;
  if (fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) != 0) return false;
  if (fcntl(fd, F_SETFL, fl_flags | O_NONBLOCK) != 0) return false;
  return platform::KeepSigpipeAway(fd);
}

constexpr int kPortAttempts = 16;

// [::1] at `port`, IPv6 only (so it never also takes 127.0.0.1). False with errno as bind or
// listen left it.
bool BindAndListen6(int fd, int backlog, int port) {
  const int on = 1;
  if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  return listen(fd, backlog) == 0;
}

// No IPv6 at all, or no loopback address for it: 127.0.0.1 alone is all a browser can reach.
bool NoIpv6(int error_number) {
  return error_number == EAFNOSUPPORT || error_number == EADDRNOTAVAIL ||
         error_number == EPROTONOSUPPORT;
}

bool BindAndListen(int fd, int backlog, int& port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (listen(fd, backlog) != 0) return false;
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  port = ntohs(address.sin_port);
  return port >= 1024;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Socket::Close() {
  // Not retried on EINTR: the descriptor is released either way, and a retry could close one
  // that another thread has just been given.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool OpenLoopbackListeners(int backlog, LoopbackListeners& listeners, int& port,
                           std::string& error) {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    Socket v4(socket(AF_INET, SOCK_STREAM, 0));
    if (!v4.IsOpen() || !Configure(v4.fd())) {
      error = "socket failed";
      return false;
    }
    if (!BindAndListen(v4.fd(), backlog, port)) {
      error = "could not listen on 127.0.0.1";
      return false;
    }
    Socket v6(socket(AF_INET6, SOCK_STREAM, 0));
    if (!v6.IsOpen() && NoIpv6(errno)) {
      listeners.v4 = std::move(v4);
      listeners.v6.Close();
      return true;
    }
    if (!v6.IsOpen() || !Configure(v6.fd())) {
      error = "socket failed";
      return false;
    }
    if (BindAndListen6(v6.fd(), backlog, port)) {
      listeners.v4 = std::move(v4);
      listeners.v6 = std::move(v6);
      return true;
    }
    if (NoIpv6(errno)) {
      listeners.v4 = std::move(v4);
      listeners.v6.Close();
      return true;
    }
    // Taken on [::1] (by chance, or by someone waiting for a browser): both go, another port.
  }
  error = "could not listen on [::1] at the port of 127.0.0.1";
  return false;
}

Wait WaitFor(int fd, bool for_writing, int timeout_ms) {
  // poll, not select: select cannot watch a descriptor numbered FD_SETSIZE or above, and a
  // window process with fonts, pictures and a GPU driver open may well hand one out.
  pollfd entry{};
  entry.fd = fd;
  entry.events = for_writing ? POLLOUT : POLLIN;
  const int n = poll(&entry, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (n < 0) return errno == EINTR ? Wait::Nothing : Wait::Failed;
  return n == 0 ? Wait::Nothing : Wait::Ready;
}

Wait WaitForEither(int first, int second, int timeout_ms, int& ready) {
  pollfd entries[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};  // poll skips a negative fd
  const int n = poll(entries, 2, timeout_ms < 0 ? 0 : timeout_ms);
  if (n < 0) return errno == EINTR ? Wait::Nothing : Wait::Failed;
  if (n == 0) return Wait::Nothing;
  ready = entries[0].revents != 0 ? first : second;
  return Wait::Ready;
}

Socket AcceptConnection(int listen_fd) {
  Socket connection(RetryOnEintr([&] { return accept(listen_fd, nullptr, nullptr); }));
  if (connection.IsOpen() && !Configure(connection.fd())) connection.Close();
  return connection;
}

ssize_t ReceiveSome(int fd, char* data, std::size_t size) {
  return RetryOnEintr([&] { return recv(fd, data, size, 0); });
}

ssize_t SendSome(int fd, const char* data, std::size_t size) {
  return RetryOnEintr([&] { return send(fd, data, size, platform::SendFlags()); });
}

bool SystemEntropy(unsigned char* out, std::size_t size) {
  return RetryOnEintr([&] { return getentropy(out, size); }) == 0;
}

bool ReadFileStart(const std::string& path, unsigned char* out, std::size_t size) {
  const int fd = RetryOnEintr([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = RetryOnEintr([&] { return read(fd, out + got, size - got); });
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return got == size;
}

}  // namespace loopback::sys
