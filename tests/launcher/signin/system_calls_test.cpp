/*
 * Runs the socket helpers against the real network stack: it opens the loopback listeners,
 * connects clients to them and checks addresses, descriptor flags and error results. Client and
 * server share one thread, which works because the kernel completes a connection into the listen
 * queue before anyone accepts it. The usual order is open, connect, wait until readable, then
 * accept.
 */
#include "launcher/signin/system_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using loopback::sys::Socket;
using loopback::sys::Wait;

TEST(RetryOnEintr, RepeatsOnlyInterruptedCalls) {
  int calls = 0;
  const int result = loopback::sys::RetryOnEintr([&] {
    ++calls;
    // The helper judges by -1 together with errno, so the lambda sets both as a system call would:
    // two interruptions, then 7 on the third call.
    errno = calls < 3 ? EINTR : 0;
    return calls < 3 ? -1 : 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  const int failed = loopback::sys::RetryOnEintr([&] {
    ++calls;
    errno = EAGAIN;
    return -1;
  });
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(calls, 1) << "other failures are returned at once";
}

TEST(OpenLoopbackListeners, ListensOn127001AtAnUnprivilegedPortAndNeverBlocks) {
  loopback::sys::LoopbackListeners listeners;
  int port = 0;
  std::string error;
  ASSERT_TRUE(loopback::sys::OpenLoopbackListeners(4, listeners, port, error)) << error;
  const Socket& listening = listeners.v4;
  ASSERT_TRUE(listening.IsOpen());
  EXPECT_GE(port, 1024);
  EXPECT_LE(port, 65535);

  // Asks the kernel what was really bound, so the reported port is checked against the socket
  // itself.
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listening.fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(address.sin_port), port);
  EXPECT_TRUE(fcntl(listening.fd(), F_GETFD) & FD_CLOEXEC) << "the game must not inherit it";
  EXPECT_TRUE(fcntl(listening.fd(), F_GETFL) & O_NONBLOCK);

  // Nothing pending: no wait beyond the time-out, and accepting gives no connection.
  EXPECT_EQ(loopback::sys::WaitFor(listening.fd(), false, 10), Wait::Nothing);
  EXPECT_FALSE(loopback::sys::AcceptConnection(listening.fd()).IsOpen());
}

// This machine has IPv6: [::1] is held at the same port, for IPv6 only, so no other process can
// take it and receive a browser that tries "localhost" over IPv6 first.
TEST(OpenLoopbackListeners, HoldsTheSamePortOnIpv6Loopback) {
  loopback::sys::LoopbackListeners listeners;
  int port = 0;
  std::string error;
  ASSERT_TRUE(loopback::sys::OpenLoopbackListeners(4, listeners, port, error)) << error;
  ASSERT_TRUE(listeners.v6.IsOpen());
  sockaddr_in6 address{};
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listeners.v6.fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&address.sin6_addr));
  EXPECT_EQ(ntohs(address.sin6_port), port);
  EXPECT_TRUE(fcntl(listeners.v6.fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(listeners.v6.fd(), F_GETFL) & O_NONBLOCK);

  // Another process's attempt at [::1] on that port fails.
  Socket other(socket(AF_INET6, SOCK_STREAM, 0));
  const int on = 1;
  // V6ONLY keeps this socket out of IPv4, so a refusal below comes from the IPv6 listener and not
  // from the IPv4 one.
  setsockopt(other.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_in6 same{};
  same.sin6_family = AF_INET6;
  same.sin6_addr = in6addr_loopback;
  same.sin6_port = htons(static_cast<uint16_t>(port));
  EXPECT_NE(bind(other.fd(), reinterpret_cast<const sockaddr*>(&same), sizeof same), 0);
  // This value rules out a failure for another reason, such as an address the machine lacks.
  EXPECT_EQ(errno, EADDRINUSE);

  // A connection over IPv6 is seen by the wait on both sockets.
  Socket client(socket(AF_INET6, SOCK_STREAM, 0));
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<const sockaddr*>(&same), sizeof same), 0);
  // Starts as no valid descriptor, so the match below proves that the wait filled it in.
  int ready = -1;
  ASSERT_EQ(loopback::sys::WaitForEither(listeners.v4.fd(), listeners.v6.fd(), 2000, ready),
            Wait::Ready);
  EXPECT_EQ(ready, listeners.v6.fd());
  EXPECT_TRUE(loopback::sys::AcceptConnection(ready).IsOpen());
}

TEST(AcceptConnection, GivesANonBlockingCloseOnExecConnection) {
  loopback::sys::LoopbackListeners listeners;
  int port = 0;
  std::string error;
  ASSERT_TRUE(loopback::sys::OpenLoopbackListeners(4, listeners, port, error)) << error;
  const Socket& listening = listeners.v4;
  Socket client(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // This blocking connect returns once the connection is queued, without an accept; the wait below
  // then finds the listener readable.
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  ASSERT_EQ(loopback::sys::WaitFor(listening.fd(), false, 2000), Wait::Ready);
  Socket connection = loopback::sys::AcceptConnection(listening.fd());
  ASSERT_TRUE(connection.IsOpen());
  // On Linux an accepted socket does not inherit the listener's non-blocking or close-on-exec
  // flag, so both have to be set for the connection itself.
  EXPECT_TRUE(fcntl(connection.fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(connection.fd(), F_GETFL) & O_NONBLOCK);

  char byte = 0;
  EXPECT_EQ(loopback::sys::ReceiveSome(connection.fd(), &byte, 1), -1) << "nothing sent yet";
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);

  // Sending to a peer that has gone fails with an error instead of raising SIGPIPE.
  client.Close();
  ssize_t sent = 0;
  // The first byte after the close can still be taken by the local send buffer; sending fails only
  // once the peer's reset has come back. The loop therefore repeats, stops at the first error and
  // gives up after 100 tries.
  for (int i = 0; i < 100 && sent >= 0; ++i) {
    sent = loopback::sys::SendSome(connection.fd(), "x", 1);
  }
  EXPECT_EQ(sent, -1);
}

}  // namespace
