// A small scripted HTTP/1.1 server on 127.0.0.1 for the update service's fault tests: it serves
// files from memory with byte ranges as a real server does (206, and 416 past the end), and
// answers chosen requests with a fault instead: a connection dropped mid-body, a range answered
// with the whole file, an error status, a stall, a corrupted body, a slow body, a body padded
// far past the file, or one that never ends. It runs on
// threads of the test process (an accepting thread and one per connection) and records every
// request it saw. Stopped and joined by its destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

enum class Fault {
  kNone,         // served as a real server would
  kDrop,         // the headers promise the whole body; `after` bytes come, then the connection closes
  kIgnoreRange,  // 200 with the whole file, whatever range was asked for
  kRangeToEnd,   // 206 from the asked range's start to the file's end, whatever end was asked
  kStatus,       // `status` with a short text body
  kStall,        // `after` bytes of the body, then nothing until the client gives up
  kCorrupt,      // the body with one byte changed in its middle
  kSlow,         // the body in pieces of `after` bytes every 20 ms
  kLong,         // the body, then `after` bytes of spaces, all of them in the Content-Length
  kEndless,      // the body, then spaces without end and without a Content-Length
};

struct Reply {
  Fault fault = Fault::kNone;
  int status = 0;      // kStatus
  uint64_t after = 0;  // kDrop, kStall, kSlow, kLong
};

struct SeenRequest {
  std::string path;
  std::string range;       // the Range header's value, "" when there was none
  std::string user_agent;
  int status = 0;          // what was answered; 0 while the answer is still going out
};

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path = "") const;

  // Serves `bytes` at `path` ("/latest.json"). Replaces what was there.
  void Put(const std::string& path, const std::string& bytes);
  // Serves `bytes` at `path` from the request after the next one on.
  void PutAfterNext(const std::string& path, const std::string& bytes);
  void Remove(const std::string& path);
  // The next requests of `path` get these replies in order; later ones are served normally.
  void Script(const std::string& path, std::vector<Reply> replies);

  std::vector<SeenRequest> Requests() const;
  std::vector<SeenRequest> RequestsOf(const std::string& path) const;

 private:
  void Accept();
  void Handle(int connection);
  Reply NextReply(const std::string& path);
  size_t Record(const SeenRequest& request);  // its index in requests_
  void Answer(int connection, const SeenRequest& request, const Reply& reply, size_t index);
  int NoteStatus(size_t index, int status);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex lock_;  // guards everything below
  std::map<std::string, std::string> files_;
  std::map<std::string, std::deque<Reply>> scripts_;
  std::map<std::string, std::string> next_files_;  // PutAfterNext
  std::vector<SeenRequest> requests_;
  std::vector<std::thread> connections_;
};

}  // namespace testing_support
