// Debian's nginx as the update server of end-to-end tests: started by the test on a free
// loopback port with a configuration of its own in a temporary folder, serving a feed folder
// with real byte ranges (206, 416), over HTTP or over HTTPS with a test certificate authority's
// certificate. One process (no master, no daemon), stopped by its process id when the test ends.
// Its access log tells what was asked: status, Range header, path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A certificate authority made for one test with the openssl command, and a server certificate
// for 127.0.0.1 and localhost signed by it.
struct TestCa {
  std::string ca_file;      // the authority's certificate (PEM): what the launcher trusts
  std::string certificate;  // the server's certificate (PEM)
  std::string key;          // the server's private key (PEM)
};
bool MakeTestCa(const std::string& folder, TestCa& ca, std::string& error);

struct AccessLine {
  int status = 0;
  std::string range;  // "" when the request had none
  uint64_t bytes = 0;  // of the body sent
  std::string path;
};

class Nginx {
 public:
  Nginx() = default;
  ~Nginx() { Stop(); }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  // Serves `root`, keeping configuration, logs and temporary files in `work`. With `ca`, over
  // HTTPS with its server certificate; `rate` (bytes per second, 0 for none) slows every
  // response down. False with the reason when nginx would not come up.
  bool Start(const std::string& root, const std::string& work, std::string& error,
             const TestCa* ca = nullptr, int rate = 0);
  // Ends the process (SIGTERM, then SIGKILL when it lingers) and reaps it. Safe to repeat.
  void Stop();

  std::string Url() const;  // "http(s)://127.0.0.1:<port>"
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::vector<AccessLine> Access() const;

 private:
  bool Launch(const std::string& root, const std::string& work, const TestCa* ca, int rate,
              std::string& error);

  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
  std::string work_;
};

// The nginx program: /usr/sbin/nginx.
std::string NginxProgram();

}  // namespace testing_support
