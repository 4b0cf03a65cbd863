#include "launcher/signin/listener.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "launcher/signin/responses.h"
#include "launcher/signin/secret.h"

namespace loopback {

namespace {

using Outcome = Callback::Outcome;

constexpr int kBacklog = 4;
constexpr size_t kLargestReceive = 2048;

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

Listener::Listener() : Listener(Hooks()) {}

Listener::Listener(Hooks hooks) : hooks_(std::move(hooks)) {}

Listener::~Listener() {
  StopThread();
  signin::Wipe(key_);
}

// [SECTION] Main thread: start, cancel, take

bool Listener::Start(int seconds, std::function<void()> on_change, std::string& error) {
  StopThread();
  stop_ = false;
  phase_ = static_cast<int32_t>(Phase::Idle);
  {
    std::lock_guard<std::mutex> guard(lock_);
    signin::Wipe(key_);
    account_.clear();
  }
  port_ = 0;
  state_ = NewState(hooks_.entropy);
  if (state_.empty()) return Fail("no secure random numbers", error);
  sys::LoopbackListeners listening;
  std::string socket_error;
  if (!sys::OpenLoopbackListeners(kBacklog, listening, port_, socket_error)) {
    return Fail(socket_error, error);
  }
  deadline_ms_ = hooks_.clock() + static_cast<int64_t>(seconds) * 1000;
  on_change_ = std::move(on_change);
  phase_ = static_cast<int32_t>(Phase::Waiting);
  try {
    thread_ = std::thread(&Listener::Run, this, std::move(listening));
  } catch (const std::system_error&) {
    // The sockets were moved into the failed thread's arguments and are closed with them.
    return Fail("could not start the listener thread", error);
  }
  return true;
}

bool Listener::Fail(const std::string& message, std::string& error) {
  error = message;
  port_ = 0;
  state_.clear();
  phase_ = static_cast<int32_t>(Phase::Failed);
  return false;
}

void Listener::Cancel() { StopThread(); }

void Listener::StopThread() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  int32_t expected = static_cast<int32_t>(Phase::Waiting);
  phase_.compare_exchange_strong(expected, static_cast<int32_t>(Phase::Cancelled));
}

int Listener::SecondsLeft() const {
  if (CurrentPhase() != Phase::Waiting) return 0;
  const int64_t left = deadline_ms_ - hooks_.clock();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

bool Listener::Take(std::string& account, std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (CurrentPhase() != Phase::Answered || key_.empty()) return false;
  account = account_;
  key = key_;
  signin::Wipe(key_);
  account_.clear();
  return true;
}

// [SECTION] Listener thread: the wait, one connection at a time

void Listener::Run(sys::LoopbackListeners listening) {
  const Phase ended = WaitForAnswer(listening);
  // The port is given back before anyone is told the wait is over: whoever sees the final phase
  // finds nothing listening any more.
  listening.v4.Close();
  listening.v6.Close();
  if (ended != Phase::Waiting) Finish(ended);
}

// Serves connections until an answer, the deadline, too many unusable requests or stop; the
// phase the wait ended in (Waiting when stopped).
Listener::Phase Listener::WaitForAnswer(const sys::LoopbackListeners& listening) {
  int unusable = 0;
  while (!stop_) {
    const int64_t wait_ms = WaitMilliseconds(deadline_ms_);
    if (wait_ms <= 0) return Phase::TimedOut;
    int ready_fd = -1;
    const sys::Wait ready = sys::WaitForEither(listening.v4.fd(), listening.v6.fd(),
                                               static_cast<int>(wait_ms), ready_fd);
    // Only a broken listening socket makes poll fail; retrying would spin until the deadline.
    if (ready == sys::Wait::Failed) return Phase::Failed;
    if (ready == sys::Wait::Nothing) continue;
    sys::Socket connection = sys::AcceptConnection(ready_fd);
    if (!connection.IsOpen()) continue;
    const Outcome outcome = Serve(connection.fd());
    connection.Close();
    // An answer without a usable key also ends the wait as Answered, with nothing to Take: the
    // window then says the answer was no game key.
    if (outcome == Outcome::SignedIn || outcome == Outcome::NotAKey) return Phase::Answered;
    if (outcome == Outcome::Declined) return Phase::Declined;
    if (++unusable >= kMaxUnusableConnections) return Phase::Failed;
  }
  return Phase::Waiting;
}

// Reads one request and answers it. An unfinished request when stop was set gets no answer.
Callback::Outcome Listener::Serve(int connection) {
  Callback callback = ReadRequest(connection);
  switch (callback.outcome) {
    case Outcome::SignedIn:
      Store(callback);
      SendAll(connection, SuccessResponse());
      break;
    case Outcome::Declined: SendAll(connection, DeniedResponse()); break;
    case Outcome::NotAKey: SendAll(connection, NotAKeyResponse()); break;
    case Outcome::Incomplete: break;
    default: SendAll(connection, NotFoundResponse());
  }
  return callback.outcome;
}

// Parses again after every piece, so a request that arrives in parts is answered as soon as its
// header is complete. The buffer is reserved once at its largest size: appending never
// reallocates, so the one buffer zeroed at the end is the only copy of the request.
Callback Listener::ReadRequest(int connection) {
  std::string buffer;
  buffer.reserve(kMaxRequestBytes);
  const int64_t deadline_ms = hooks_.clock() + kConnectionMilliseconds;
  Callback callback;
  while (true) {
    callback = ParseCallback(buffer, state_, port_);
    if (callback.outcome != Outcome::Incomplete || stop_) break;
    const int64_t wait_ms = WaitMilliseconds(deadline_ms);
    if (wait_ms <= 0 || !ReceiveMore(connection, buffer, wait_ms)) {
      callback.outcome = Outcome::BadRequest;
      break;
    }
  }
  signin::Wipe(buffer);
  return callback;
}

// Waits up to `wait_ms` and appends what arrived. False when the peer closed its end, the
// receive failed or the buffer is full; true when more may come (also after nothing came).
bool Listener::ReceiveMore(int connection, std::string& buffer, int64_t wait_ms) {
  const sys::Wait ready = sys::WaitFor(connection, false, static_cast<int>(wait_ms));
  if (ready != sys::Wait::Ready) return ready == sys::Wait::Nothing;
  const size_t had = buffer.size();
  const size_t room = std::min(kMaxRequestBytes - had, kLargestReceive);
  if (room == 0) return false;
  buffer.resize(had + room);
  const ssize_t received = sys::ReceiveSome(connection, buffer.data() + had, room);
  buffer.resize(had + static_cast<size_t>(std::max<ssize_t>(received, 0)));
  if (received < 0) return WouldBlock();
  return received > 0;
}

// Sends until everything is out, the browser has gone, or stop is set. The answers fit the
// socket's send buffer, so the waits here are for a peer that stopped reading.
void Listener::SendAll(int connection, const std::string& bytes) {
  const int64_t deadline_ms = hooks_.clock() + kConnectionMilliseconds;
  size_t sent = 0;
  while (sent < bytes.size() && !stop_) {
    const ssize_t n = sys::SendSome(connection, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    const int64_t wait_ms = WaitMilliseconds(deadline_ms);
    if (n == 0 || !WouldBlock() || wait_ms <= 0) return;  // not fatal: the outcome stands
    sys::WaitFor(connection, true, static_cast<int>(wait_ms));
  }
}

void Listener::Store(Callback& callback) {
  std::lock_guard<std::mutex> guard(lock_);
  account_ = callback.account;
  key_ = callback.key;
  signin::Wipe(callback.key);
}

// The only way out of Waiting from this thread; the compare-and-swap makes a callback racing a
// cancel end in exactly one phase, and on_change run at most once per start.
bool Listener::Finish(Phase phase) {
  int32_t expected = static_cast<int32_t>(Phase::Waiting);
  if (!phase_.compare_exchange_strong(expected, static_cast<int32_t>(phase))) return false;
  if (on_change_) on_change_();
  return true;
}

// min(time left until the deadline, the longest wait); 0 or less once the deadline has passed.
int64_t Listener::WaitMilliseconds(int64_t deadline_ms) const {
  return std::min<int64_t>(deadline_ms - hooks_.clock(), kLongestWaitMilliseconds);
}

}  // namespace loopback
