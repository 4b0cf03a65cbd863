#include "tests/support/case_insensitive_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testing_support {
namespace {

std::string Base() { return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : ""; }

// In the forked child: the file system's process, its "mounted" line on descriptor 3 and its
// messages in `log`. When the test process ends, however it ends, SIGTERM makes it unmount.
[[noreturn]] void RunFileSystem(pid_t parent, int ready, const std::string& log,
                                const std::vector<std::string>& argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  dup2(ready, 3);
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  dup2(log_fd, 1);
  dup2(log_fd, 2);
  close_range(4, ~0U, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

std::string Ended(int status) {
  if (WIFEXITED(status)) return "it ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
  return "it did not end";
}

}  // namespace

CaseInsensitiveFolder::CaseInsensitiveFolder(Names names) : dir_(Base()) {
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    missing_ = std::string("FUSE is missing here (/dev/fuse: ") + std::strerror(errno) +
               "): no case-insensitive disk can be mounted";
    return;
  }
  close(fuse);
  const std::string backing = dir_ / "backing", mount = dir_ / "mount", log = dir_ / "fs.log";
  std::filesystem::create_directories(backing);
  std::filesystem::create_directories(mount);
  std::vector<std::string> argv = {"/usr/bin/python3", UMBRAVEL_CASE_INSENSITIVE_FS};
  if (names == Names::kDecomposed) argv.push_back("--store-nfd");
  argv.push_back(backing);
  argv.push_back(mount);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) RunFileSystem(parent, ready[1], log, argv);
  close(ready[1]);
  // The file system writes its line once the kernel's first request has reached it; a process
  // that ends first closes the pipe. The bound is for a process that hangs.
  std::string said;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') said += c;
  close(ready[0]);
  if (said == "mounted") {
    path_ = mount;
    return;
  }
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  error_ = "the case-insensitive file system did not mount (" + Ended(status) + "): " +
           ReadText(log);
}

CaseInsensitiveFolder::~CaseInsensitiveFolder() {
  if (pid_ <= 0) return;
  // libfuse unmounts on SIGTERM before the process ends.
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testing_support
