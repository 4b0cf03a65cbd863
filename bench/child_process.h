// What the benchmarks that time whole programs share: running a contender as a child process
// with exactly the given environment, timed from its start to its exit after the previous run's
// dirty pages were flushed, with the peak resident memory of the largest process (wait4); and
// Debian's nginx on a free loopback port, serving a folder for the length of the benchmark.
// Header-only: each benchmark is one program. Linux (the benchmarks run where the tests run).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Run {
  double seconds = 0;     // start to exit
  double to_marker = -1;  // start to the first line of standard output that begins with the
                          // marker; -1 without one
  long peak_kib = 0;
  bool ok = false;        // exit status 0 or 10 (an update installed)
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs `argv` with exactly `env`. Standard output goes to /dev/null, or, with a marker, is read
// for the first line that begins with it. Unless `flush_first` is false (the caller has left
// something unwritten on purpose), everything unwritten is flushed first.
inline Run Time(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& marker = "", bool flush_first = true) {
  if (flush_first) sync();  // the previous run's dirty pages must not slow this one down
  std::vector<std::string> pairs;
  for (const auto& [name, value] : env) pairs.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& p : pairs) envp.push_back(const_cast<char*>(p.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  int out[2] = {-1, -1};
  if (!marker.empty() && pipe(out) != 0) return Run{};
  const auto start = std::chrono::steady_clock::now();
  std::fflush(nullptr);  // or the child writes out the parent's unwritten lines once more
  const pid_t pid = fork();
  if (pid == 0) {
    if (marker.empty()) {
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
    } else {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  Run run;
  if (!marker.empty()) {
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
      const size_t at = text.find("\n" + marker);
      if (run.to_marker < 0 && (text.rfind(marker, 0) == 0 || at != std::string::npos)) {
        run.to_marker = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
      }
    }
    close(out[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 10);
  return run;
}

inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// nginx in the foreground, one process, serving `root` on 127.0.0.1:`port`; -1 when it could
// not start. Every response's body bytes and path go to work/access.log (ServedBytes). It ends with the benchmark, however the benchmark ends; Stop ends it sooner.
inline pid_t StartNginx(const std::string& root, const std::string& work, int port) {
  std::filesystem::create_directories(work);
  std::ofstream(work + "/nginx.conf")
      << "daemon off;\nmaster_process off;\npid " << work << "/nginx.pid;\n"
      << "error_log " << work << "/error.log;\nevents { worker_connections 64; }\n"
      << "http {\n  log_format sent '$body_bytes_sent $uri';\n  access_log " << work
      << "/access.log sent;\n  sendfile on;\n  client_body_temp_path " << work
      << "/body;\n  proxy_temp_path " << work << "/proxy;\n  fastcgi_temp_path " << work
      << "/fastcgi;\n  uwsgi_temp_path " << work << "/uwsgi;\n  scgi_temp_path " << work
      << "/scgi;\n  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root
      << ";\n  }\n}\n";
  std::fflush(nullptr);  // or the child writes out the parent's unwritten lines once more
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execl("/usr/sbin/nginx", "nginx", "-p", work.c_str(), "-e", (work + "/error.log").c_str(),
          "-c", (work + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return waitpid(pid, nullptr, WNOHANG) == 0 ? pid : -1;
}

// The body bytes nginx sent for paths that end with `suffix` since the log was last emptied, and
// empties it (nginx appends, so the next line lands at the start again).
inline uint64_t ServedBytes(const std::string& work, const std::string& suffix) {
  std::ifstream log(work + "/access.log");
  uint64_t total = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.size() >= suffix.size() && line.ends_with(suffix)) total += std::stoull(line);
  }
  std::filesystem::resize_file(work + "/access.log", 0);
  return total;
}

inline void StopNginx(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace bench
