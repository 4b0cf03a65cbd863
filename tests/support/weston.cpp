#include "tests/support/weston.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

namespace {

constexpr char kWeston[] = "/usr/bin/weston";
constexpr char kSocket[] = "wayland-test";

// A datagram socket bound at `path`, where weston's systemd-notify module says READY=1 once its
// socket listens and its shell is loaded; -1 when it cannot be made.
int NotifySocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The end of weston's log, which says why it stopped.
std::string LogTail(const std::string& path) {
  const std::string log = ReadText(path);
  return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
}

bool WaitUntilReady(int notify_fd) {
  // Weston says READY=1 tens of milliseconds after it starts; one that cannot start says nothing,
  // and the wait gives up after ten seconds of silence.
  pollfd p{notify_fd, POLLIN, 0};
  char message[64] = {};
  while (poll(&p, 1, 10000) > 0) {
    const ssize_t n = recv(notify_fd, message, sizeof message - 1, 0);
    if (n > 0 && std::string_view(message, static_cast<size_t>(n)).find("READY=1") !=
                     std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

Weston::Weston(int width, int height, int scale) {
  if (!xvfb_.ok()) {
    error_ = xvfb_.error();
    return;
  }
  if (access(kWeston, X_OK) != 0) {
    error_ = "no weston (is the weston package installed?)";
    return;
  }
  const std::string notify = runtime_ / "notify";
  const int notify_fd = NotifySocket(notify);
  if (notify_fd < 0) {
    error_ = "the readiness socket " + notify + " could not be made: " + std::strerror(errno);
    return;
  }
  const std::vector<std::string> argv = {
      kWeston, "--backend=x11-backend.so", "--use-pixman", "--no-config",
      "--width=" + std::to_string(width), "--height=" + std::to_string(height),
      "--scale=" + std::to_string(scale), std::string("--socket=") + kSocket,
      "--modules=systemd-notify.so", "--log=" + runtime_ / "weston.log"};
  const std::map<std::string, std::string> env = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", runtime_.path()}, {"DISPLAY", xvfb_.display()},
      {"XDG_RUNTIME_DIR", runtime_.path()}, {"NOTIFY_SOCKET", notify}};
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent(parent);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    ExecWith(argv, env);
  }
  const bool ready = pid_ > 0 && WaitUntilReady(notify_fd);
  close(notify_fd);
  if (!ready) error_ = "weston did not start: " + LogTail(runtime_ / "weston.log");
}

Weston::~Weston() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void Weston::AddClientEnv(std::map<std::string, std::string>& env) const {
  env.erase("DISPLAY");
  env["SDL_VIDEODRIVER"] = "wayland";
  env["XDG_RUNTIME_DIR"] = runtime_.path();
  env["WAYLAND_DISPLAY"] = kSocket;
}

}  // namespace testing_support
