/*
 * Serves files held in memory over HTTP on a loopback port, and spoils chosen answers in the way a
 * test has scripted. One thread accepts connections and gives each its own thread, which reads one
 * request, records it, takes the path's next scripted reply and sends the answer. Files, scripts,
 * recorded requests and the list of threads are shared under lock_, which is released before
 * anything is sent. The polling loops look at stop_ between short waits, which is how the
 * destructor gets them to end.
 */
#include "tests/support/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testing_support {
namespace {

bool SendAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    // One send may take only part of the data, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a client that hung up into an error return; without it SIGPIPE would by
    // default end the whole test process.
    const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool SendText(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// Reads up to the blank line that ends the request's headers; "" when the client went away.
std::string ReadHead(int fd, const std::atomic<bool>& stop) {
  std::string head;
  char buffer[2048];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop) {
    pollfd wait{fd, POLLIN, 0};
    // The short wait bounds how long a silent client can keep this thread from noticing a stop.
    if (poll(&wait, 1, 50) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    head.append(buffer, static_cast<size_t>(n));
  }
  return head;
}

// Looks only after line ends, so the request line is never taken for a header. The name is
// compared from the start of a line, colon included and in any case: "Range" does not match
// "If-Range: x". Gives "" when the header is absent.
std::string Header(const std::string& head, const std::string& name) {
  size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, (name + ":").c_str(), name.size() + 1) != 0) continue;
    size_t begin = at + name.size() + 1;
    while (begin < head.size() && head[begin] == ' ') ++begin;
    return head.substr(begin, head.find("\r\n", begin) - begin);
  }
  return "";
}

// Waits, sending nothing, until the client closes the connection or the server stops.
void Hold(int fd, const std::atomic<bool>& stop) {
  char byte;
  while (!stop) {
    pollfd wait{fd, POLLIN, 0};
    // Bytes the client still sends are read and dropped; a result of 0 or less means the
    // connection is over.
    if (poll(&wait, 1, 20) > 0 && recv(fd, &byte, 1, 0) <= 0) return;
  }
}

// Spaces (white space after a JSON text keeps it valid), `count` of them, or with kNoEnd until
// the client hangs up. Made as they go out, so a body of any size holds no memory; the wait for
// the client to read looks at `stop`, so a stopping server never hangs here.
constexpr uint64_t kNoEnd = UINT64_MAX;
void SendSpaces(int fd, uint64_t count, const std::atomic<bool>& stop) {
  static const std::string piece(64 << 10, ' ');
  while (count > 0 && !stop) {
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    if ((ready.revents & (POLLERR | POLLHUP)) != 0) return;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count, piece.size()));
    // POLLOUT promises some room, not room for the whole piece. A blocking send could then wait on
    // the client for the rest without looking at `stop`, so this one takes what fits and returns
    // to the poll.
    const ssize_t n = send(fd, piece.data(), want, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    if (count != kNoEnd) count -= static_cast<uint64_t>(n);
  }
}

// `extra` is whole header lines, each with its own line end, since the blank line that closes the
// head follows directly.
std::string StatusHead(int status, uint64_t length, const std::string& extra) {
  const char* reason = status == 200   ? "OK"
                       : status == 206 ? "Partial Content"
                       : status == 404 ? "Not Found"
                       : status == 416 ? "Range Not Satisfiable"
                                       : "Error";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

}  // namespace

FaultServer::FaultServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The address's port is still zero here, which asks the system for a free one; getsockname then
  // reads back which it gave. Listening starts before the constructor returns, so a client can
  // connect at once.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

FaultServer::~FaultServer() {
  stop_ = true;
  // The acceptor goes first, so no connection can be added once the list is taken. The connections
  // are joined without lock_, because they take it themselves to record requests and look up
  // files; joining under it would deadlock.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> hold(lock_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  if (listener_ >= 0) close(listener_);
}

std::string FaultServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FaultServer::Put(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  files_[path] = bytes;
}

// The next answer for `path` still uses what is there now (404 if nothing is), and later ones use
// `bytes`. A second call before that request replaces the first.
void FaultServer::PutAfterNext(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  next_files_[path] = bytes;
}

void FaultServer::Remove(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  files_.erase(path);
}

// Replaces whatever replies were left for the path. Each request uses up one, in order.
void FaultServer::Script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> hold(lock_);
  scripts_[path].assign(replies.begin(), replies.end());
}

std::vector<SeenRequest> FaultServer::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::vector<SeenRequest> FaultServer::RequestsOf(const std::string& path) const {
  std::vector<SeenRequest> found;
  for (const SeenRequest& request : Requests()) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

void FaultServer::Accept() {
  while (!stop_) {
    pollfd wait{listener_, POLLIN, 0};
    if (poll(&wait, 1, 20) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Held while the thread is added, as the destructor takes the same list. Ended threads stay in
    // it until they are joined there.
    std::lock_guard<std::mutex> hold(lock_);
    connections_.emplace_back([this, connection] {
      Handle(connection);
      close(connection);
    });
  }
}

Reply FaultServer::NextReply(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  std::deque<Reply>& script = scripts_[path];
  // With no script, or a used-up one, the request gets a default Reply.
  if (script.empty()) return {};
  const Reply reply = script.front();
  script.pop_front();
  return reply;
}

size_t FaultServer::Record(const SeenRequest& request) {
  std::lock_guard<std::mutex> hold(lock_);
  requests_.push_back(request);
  // An index, not a reference: other connections may append meanwhile and make the vector move its
  // elements.
  return requests_.size() - 1;
}

void FaultServer::Handle(int connection) {
  const std::string head = ReadHead(connection, stop_);
  if (head.empty()) return;
  SeenRequest request;
  const size_t space = head.find(' ');
  // The text between the first two spaces: "GET /a HTTP/1.1" gives "/a". A query string would stay
  // part of the path.
  request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
  request.range = Header(head, "Range");
  request.user_agent = Header(head, "User-Agent");
  // Recorded before the answer, which may take as long as the client waits (a stall).
  const size_t index = Record(request);
  Answer(connection, request, NextReply(request.path), index);
}

// The status is noted before the answer goes out: a client that has its answer may look at
// what the server saw at once.
int FaultServer::NoteStatus(size_t index, int status) {
  std::lock_guard<std::mutex> hold(lock_);
  requests_[index].status = status;
  return status;
}

void FaultServer::Answer(int fd, const SeenRequest& request, const Reply& reply, size_t index) {
  std::string body;
  bool found;
  {
    // The body is copied under the lock, so a later Put or Remove does not touch an answer under
    // way. The waiting replacement is put in place even when the reply is a scripted status.
    std::lock_guard<std::mutex> hold(lock_);
    const auto file = files_.find(request.path);
    found = file != files_.end();
    if (found) body = file->second;
    // A file that changes once this request has its bytes: a list replaced on the server
    // between two of a client's requests.
    const auto next = next_files_.find(request.path);
    if (next != next_files_.end()) {
      files_[request.path] = next->second;
      next_files_.erase(next);
    }
  }
  if (reply.fault == Fault::kStatus || !found) {
    const int status = NoteStatus(index, reply.fault == Fault::kStatus ? reply.status : 404);
    const std::string text = "fault server: " + std::to_string(status) + "\n";
    SendText(fd, StatusHead(status, text.size(), "Content-Type: text/plain\r\n") + text);
    return;
  }
  const uint64_t size = body.size();
  uint64_t from = 0, to = size == 0 ? 0 : size - 1;  // the bytes sent, both included
  // An endless body has no length to take a range of: it starts at the beginning.
  const bool whole = reply.fault == Fault::kIgnoreRange || reply.fault == Fault::kEndless;
  const bool ranged = request.range.rfind("bytes=", 0) == 0 && !whole;
  if (ranged) {
    char* rest = nullptr;
    // With 10 bytes, "bytes=4-20" gives from 4 and to 9, cut to the last byte; "bytes=4-" has no
    // digit after the dash and keeps the same end.
    from = std::strtoull(request.range.c_str() + 6, &rest, 10);
    if (rest != nullptr && *rest == '-' && rest[1] >= '0' && rest[1] <= '9' &&
        reply.fault != Fault::kRangeToEnd) {
      to = std::min<uint64_t>(to, std::strtoull(rest + 1, nullptr, 10));
    }
    // An empty file lands here for any range, as does a start equal to the size.
    if (from >= size || to < from) {
      NoteStatus(index, 416);
      SendText(fd, StatusHead(416, 0, "Content-Range: bytes */" + std::to_string(size) + "\r\n"));
      return;
    }
  }
  if (reply.fault == Fault::kCorrupt && to >= from && size > 0) {
    // Flips bits in the middle of the part being sent, so a ranged answer is spoiled too: for 4 to
    // 9 it is byte 6. The length stays right and the stored file is untouched.
    body[from + (to - from) / 2] ^= 0x5A;
  }
  const int status = NoteStatus(index, ranged ? 206 : 200);
  const std::string range = ranged ? "Content-Range: bytes " + std::to_string(from) + "-" +
                                         std::to_string(to) + "/" + std::to_string(size) + "\r\n"
                                   : "";
  const char* data = body.data() + from;
  // Both ends are included, so 4 to 9 is 6 bytes; an empty body needs its own case, or 0 to 0
  // would count as one.
  const uint64_t length = size == 0 ? 0 : to - from + 1;
  if (reply.fault == Fault::kLong || reply.fault == Fault::kEndless) {
    const bool endless = reply.fault == Fault::kEndless;
    // Without a length the body ends only when the connection does.
    const std::string head = endless ? "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
                                     : StatusHead(status, length + reply.after, range);
    if (SendText(fd, head) && SendAll(fd, data, length)) {
      SendSpaces(fd, endless ? kNoEnd : reply.after, stop_);
    }
    return;
  }
  // The head promises the full length even for a reply that will drop or stall, so the client can
  // tell that its body is short.
  if (!SendText(fd, StatusHead(status, length, range))) return;
  switch (reply.fault) {
    case Fault::kDrop:
      SendAll(fd, data, std::min(reply.after, length));
      shutdown(fd, SHUT_RDWR);
      return;
    case Fault::kStall:
      SendAll(fd, data, std::min(reply.after, length));
      Hold(fd, stop_);
      return;
    case Fault::kSlow:
      for (uint64_t sent = 0; sent < length && !stop_;) {
        // At least one byte a turn, or an `after` of 0 would never finish. With `after` 4, 10
        // bytes go out as 4, 4 and 2.
        const uint64_t piece = std::min<uint64_t>(std::max<uint64_t>(reply.after, 1), length - sent);
        if (!SendAll(fd, data + sent, piece)) return;
        sent += piece;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return;
    default:
      SendAll(fd, data, length);
  }
}

}  // namespace testing_support
