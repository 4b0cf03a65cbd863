#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testing_support {

[[noreturn]] void ExecWith(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env);

namespace {

// Reads both pipes until they close, so neither child stream can fill and block the child.
// Past the deadline (when there is one) the child is killed, which closes them.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err, pid_t child,
           int time_limit) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit);
  while (open > 0) {
    int wait_ms = -1;
    if (time_limit > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) kill(child, SIGKILL);
      wait_ms = static_cast<int>(std::max<long>(left.count(), 100));
    }
    if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) return;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

[[noreturn]] void ExecChild(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env,
                            const std::string& folder, int out_fd, int err_fd) {
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
  ExecWith(argv, env);
}

}  // namespace

void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the test ended before the request was made
}

void ExecWith(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  // Nothing of the test's own (a build lock held by a wrapper, other pipes) reaches the child,
  // nor anything the child starts in the background.
  close_range(3, ~0U, 0);
  std::vector<std::string> pairs;
  for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& p : pairs) envp.push_back(const_cast<char*>(p.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& folder, int time_limit) {
  ProcessResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, env, folder, out_pipe[1], err_pipe[1]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Drain(out_pipe[0], err_pipe[0], result.out, result.err, pid, time_limit);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string LauncherExe() { return UMBRAVEL_LAUNCHER_EXE; }
std::string DemoPackageTool() { return UMBRAVEL_DEMO_PACKAGE_TOOL; }

bool MakeDemoPackage(const std::string& root) {
  return RunProcess({DemoPackageTool(), root}, BaseEnv("/nonexistent")).status == 0;
}

std::map<std::string, std::string> BaseEnv(const std::string& home) {
  std::map<std::string, std::string> env{{"HOME", home}, {"PATH", "/usr/bin:/bin"}};
  // Keep the sanitizers' settings, so a child reports the same way the test does, and ignore
  // the system libraries' own leaks in the launcher as in the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  env["LSAN_OPTIONS"] = std::string("suppressions=") + UMBRAVEL_LSAN_SUPPRESSIONS;
  if (const char* display = std::getenv("DISPLAY")) env["DISPLAY"] = display;
  // A launcher in a package checks for updates as its window opens: never the real server
  // from a test. Port 1 on loopback refuses at once, so the check ends Offline quickly.
  env["UMBRAVEL_UPDATE_URL"] = "http://127.0.0.1:1";
  return env;
}

}  // namespace testing_support

