// The servers the tests start stop with the test process however it ends: a test killed or
// crashed leaves no nginx or Xvfb behind on the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/nginx.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

// A process that has ended but whose parent has not collected it yet counts as gone.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  if (!(stat >> pid_text >> name >> state)) return false;
  return state != "Z" && state != "X";
}

TEST(TestServers, NginxEndsWithAKilledTest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "feed");
  const std::string work = dir / "nginx";
  std::fflush(nullptr);
  const pid_t test = fork();
  if (test == 0) {
    Nginx nginx;
    std::string error;
    if (!nginx.Start(dir / "feed", work, error)) _exit(1);
    raise(SIGKILL);  // no destructor runs
  }
  int status = 0;
  ASSERT_EQ(waitpid(test, &status, 0), test);
  ASSERT_TRUE(WIFSIGNALED(status)) << "nginx did not start";
  pid_t server = 0;
  std::ifstream(work + "/nginx.pid") >> server;
  ASSERT_GT(server, 0);
  const auto start = std::chrono::steady_clock::now();
  while (Running(server) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(Running(server)) << "nginx " << server << " outlived its test";
  if (Running(server)) kill(server, SIGKILL);
}

}  // namespace
}  // namespace testing_support
