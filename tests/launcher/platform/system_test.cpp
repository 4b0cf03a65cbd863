// The system layer's calls on this system: descriptors marked before an exec, flushes that
// report failures, and sockets that never raise SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "launcher/platform/descriptors.h"
#include "launcher/platform/durable.h"
#include "launcher/platform/sockets.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PlatformDescriptors, EveryInheritedDescriptorIsMarkedCloseOnExec) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // without O_CLOEXEC, as an inherited descriptor would be
  ASSERT_EQ(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
  platform::MarkInheritedCloseOnExec();
  EXPECT_NE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(fds[1], F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(2, F_GETFD) & FD_CLOEXEC, 0);  // the standard three stay
  close(fds[0]);
  close(fds[1]);
}

TEST(PlatformDurable, FlushesSucceedAndFailuresAreErrnos) {
  testing_support::TempDir dir;
  const std::string path = dir / "file";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "bytes", 5), 5);
  EXPECT_EQ(platform::FlushFile(fd), 0);
  close(fd);
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(platform::FlushFile(folder), 0);
  EXPECT_EQ(platform::FlushToDrive(folder), 0);
  EXPECT_EQ(platform::FlushDriveCache(folder), 0);
  close(folder);
  EXPECT_EQ(platform::FlushFile(-1), EBADF);
  EXPECT_EQ(platform::FlushToDrive(-1), EBADF);
}

// A peer that closed its end makes a send fail with EPIPE; the process is not ended by SIGPIPE
// (the test would die with it).
TEST(PlatformSockets, ASendToAClosedPeerFailsWithoutASignal) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_TRUE(platform::KeepSigpipeAway(pair[0]));
  close(pair[1]);
  errno = 0;
  EXPECT_EQ(send(pair[0], "x", 1, platform::SendFlags()), -1);
  EXPECT_EQ(errno, EPIPE);
  close(pair[0]);
}

}  // namespace
