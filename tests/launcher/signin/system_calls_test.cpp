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

TEST(OpenLoopbackListener, ListensOn127001AtAnUnprivilegedPortAndNeverBlocks) {
  Socket listening;
  int port = 0;
  std::string error;
  ASSERT_TRUE(loopback::sys::OpenLoopbackListener(4, listening, port, error)) << error;
  ASSERT_TRUE(listening.IsOpen());
  EXPECT_GE(port, 1024);
  EXPECT_LE(port, 65535);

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

TEST(AcceptConnection, GivesANonBlockingCloseOnExecConnection) {
  Socket listening;
  int port = 0;
  std::string error;
  ASSERT_TRUE(loopback::sys::OpenLoopbackListener(4, listening, port, error)) << error;
  Socket client(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  ASSERT_EQ(loopback::sys::WaitFor(listening.fd(), false, 2000), Wait::Ready);
  Socket connection = loopback::sys::AcceptConnection(listening.fd());
  ASSERT_TRUE(connection.IsOpen());
  EXPECT_TRUE(fcntl(connection.fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(connection.fd(), F_GETFL) & O_NONBLOCK);

  char byte = 0;
  EXPECT_EQ(loopback::sys::ReceiveSome(connection.fd(), &byte, 1), -1) << "nothing sent yet";
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);

  // Sending to a peer that has gone fails with an error instead of raising SIGPIPE.
  client.Close();
  ssize_t sent = 0;
  for (int i = 0; i < 100 && sent >= 0; ++i) {
    sent = loopback::sys::SendSome(connection.fd(), "x", 1);
  }
  EXPECT_EQ(sent, -1);
}

}  // namespace
