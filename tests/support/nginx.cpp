/*
 * Runs nginx as a child process and reads back what it logged. Start ends any earlier child and
 * then makes up to five launches, each with a newly picked port, a rewritten configuration and a
 * fork, after which it polls the port until something accepts or the child exits. pid_ holds the
 * child from the fork until Stop sets it back to -1. Config and Access share the log format, so a
 * change to one needs the other. MakeTestCa stands apart: for HTTPS it has to run first, because
 * the configuration names the files it makes.
 */
#include "tests/support/nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"

namespace testing_support {
namespace {

// A port that was free a moment ago; nginx may still lose it to someone else, and Start then
// tries another.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // The port in `address` is still zero, which asks the kernel to choose a free one; getsockname
  // then tells which. The result is 0 when any step fails.
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

bool Answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A completed connect shows that the port is listening; no HTTP request or TLS handshake is
  // made.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::string Config(const std::string& root, const std::string& work, int port,
                   const TestCa* ca, int rate) {
  std::ostringstream c;
  // Without a daemon or a master process, nginx stays in the very process that was forked, so the
  // pid from fork is the server itself and signals and waitpid reach it. The paths below are
  // written unquoted, so they must not hold spaces or semicolons.
  c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
    << "pid " << work << "/nginx.pid;\nerror_log " << work << "/error.log;\n"
    << "events { worker_connections 64; }\nhttp {\n"
    << "  log_format ranges '$status \"$http_range\" $body_bytes_sent $uri';\n"
    << "  access_log " << work << "/access.log ranges;\n";
  // nginx creates these folders when it starts; placing them under `work` frees it from its
  // built-in locations, which an ordinary user may not be able to write.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c << "  " << temp << "_temp_path " << work << "/" << temp << ";\n";
  }
  c << "  types { application/json json; application/zip zip; }\n"
    << "  default_type application/octet-stream;\n  sendfile on;\n"
    << "  server {\n    listen 127.0.0.1:" << port << (ca ? " ssl" : "") << ";\n";
  if (ca) {
    c << "    ssl_certificate " << ca->certificate << ";\n"
      << "    ssl_certificate_key " << ca->key << ";\n";
  }
  if (rate > 0) c << "    limit_rate " << rate << ";\n";
  c << "    root " << root << ";\n  }\n}\n";
  return c.str();
}

}  // namespace

std::string NginxProgram() { return "/usr/sbin/nginx"; }

bool MakeTestCa(const std::string& folder, TestCa& ca, std::string& error) {
  std::filesystem::create_directories(folder);
  ca = {folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
  std::ofstream(folder + "/server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                        << "basicConstraints=CA:FALSE\n";
  // The order matters: the authority's key and certificate, then the server's key and request,
  // then the signing, which reads the output of both.
  const std::vector<std::vector<std::string>> steps = {
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", folder + "/ca.key", "-out",
       ca.ca_file, "-days", "2", "-subj", "/CN=Umbravel Test CA", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
      {"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", ca.key, "-out", folder + "/server.csr", "-subj", "/CN=127.0.0.1"},
      {"/usr/bin/openssl", "x509", "-req", "-in", folder + "/server.csr", "-CA", ca.ca_file,
       "-CAkey", folder + "/ca.key", "-CAcreateserial", "-out", ca.certificate, "-days", "2",
       "-extfile", folder + "/server.ext"},
  };
  for (const auto& step : steps) {
    const ProcessResult result = RunProcess(step, {{"PATH", "/usr/bin:/bin"}}, folder, 60);
    if (result.status != 0) {
      error = "openssl " + step[1] + " failed: " + result.err;
      return false;
    }
  }
  return true;
}

bool Nginx::Start(const std::string& root, const std::string& work, std::string& error,
                  const TestCa* ca, int rate) {
  Stop();
  work_ = work;
  tls_ = ca != nullptr;
  // Each try overwrites `error`, so after five failures the caller gets the reason of the last
  // one.
  for (int tries = 0; tries < 5; ++tries) {
    if (Launch(root, work, ca, rate, error)) return true;
  }
  return false;
}

bool Nginx::Launch(const std::string& root, const std::string& work, const TestCa* ca,
                   int rate, std::string& error) {
  std::filesystem::create_directories(work);
  port_ = FreePort();
  const std::string config = work + "/nginx.conf";
  std::ofstream(config, std::ios::trunc) << Config(root, work, port_, ca, rate);
  const std::string error_log = work + "/error.log";
  // Taken before the fork, since getpid in the child would return the child's own id.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    DieWithParent(parent);
    // The -e option sets the error log for messages that come before the configuration is read, so
    // these too end up in the text reported below.
    execl(NginxProgram().c_str(), "nginx", "-p", work.c_str(), "-e", error_log.c_str(), "-c",
          config.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and the parent sees the child end and stops waiting.
    _exit(127);
  }
  pid_ = child;
  // Polls every 10 ms, for about five seconds at most.
  for (int waited = 0; waited < 5000; waited += 10) {
    if (Answers(port_)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // it gave up, perhaps on its port
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream log(error_log);
  std::ostringstream text;
  text << log.rdbuf();
  error = "nginx did not start: " + text.str();
  Stop();
  return false;
}

void Nginx::Stop() {
  // Makes a repeated call, or the destructor after an explicit Stop, do nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < 3000; waited += 10) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    // A negative result means there is no such child left to wait for, as when Launch has already
    // reaped it.
    if (done == pid_ || done < 0) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL cannot be caught or ignored, so the blocking wait that follows comes to an end.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string Nginx::Url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<AccessLine> Nginx::Access() const {
  std::vector<AccessLine> lines;
  std::ifstream log(work_ + "/access.log");
  for (std::string text; std::getline(log, text);) {
    AccessLine line;
    const size_t open = text.find('"'), close = text.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) continue;
    line.status = std::atoi(text.c_str());
    line.range = text.substr(open + 1, close - open - 1);
    // nginx logs a dash for a header that was not sent.
    if (line.range == "-") line.range.clear();
    char* rest = nullptr;
    line.bytes = std::strtoull(text.c_str() + close + 1, &rest, 10);
    if (rest == nullptr || *rest != ' ') continue;
    // Takes the rest of the line, so a path with spaces stays whole.
    line.path = rest + 1;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace testing_support
