#include "launcher/signin/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "lang/lang.h"
#include "launcher/signin/responses.h"

namespace {

using loopback::Listener;
using loopback::sys::Socket;
using Phase = loopback::Listener::Phase;

const std::string kKey = "abcdEFGH0123456789_-";

#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // macOS: the test's sockets only ever write to a live listener
#endif

// Real sockets, a fake clock: the listener's deadlines move only when a test moves the clock, so
// no test waits out a time limit. Its 250 ms waits are real.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { Lang::SetCurrent("en"); }

  std::unique_ptr<Listener> MakeListener(loopback::EntropySources entropy = {}) {
    Listener::Hooks hooks;
    hooks.clock = [now = now_] { return now->load(); };
    hooks.entropy = std::move(entropy);
    return std::make_unique<Listener>(std::move(hooks));
  }

  // Starts for 180 seconds, counting on_change calls.
  void Start(Listener& listener) {
    std::string error;
    ASSERT_TRUE(listener.Start(180, [this] { ++changes_; }, error)) << error;
    ASSERT_EQ(listener.CurrentPhase(), Phase::Waiting);
  }

  void Advance(int64_t ms) { *now_ += ms; }

  // A connection to [::1] at `port`; closed when nothing listens there.
  static Socket Connect6(int port) {
    Socket client(socket(AF_INET6, SOCK_STREAM, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    if (connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      client.Close();
    }
    return client;
  }

  static Socket Connect(int port) {
    Socket client(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      client.Close();
    }
    return client;
  }

  // Whether something accepts connections on the port. A connect to a port nobody listens on can
  // still succeed when the system happens to pick that same port as the client's own (TCP's
  // simultaneous open connects the socket to itself); that is not a listener.
  static bool Listening(int port) {
    const Socket client = Connect(port);
    if (!client.IsOpen()) return false;
    sockaddr_in own{};
    socklen_t length = sizeof own;
    getsockname(client.fd(), reinterpret_cast<sockaddr*>(&own), &length);
    return ntohs(own.sin_port) != port;
  }

  static void SendText(const Socket& client, const std::string& text) {
    ASSERT_EQ(send(client.fd(), text.data(), text.size(), kSendFlags),
              static_cast<ssize_t>(text.size()));
  }

  // Everything the listener sends until it closes, or until `timeout_ms` passes.
  static std::string ReadToEnd(const Socket& client, int timeout_ms = 5000) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd entry{client.fd(), POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t n = recv(client.fd(), chunk, sizeof chunk, 0);
      if (n <= 0) break;
      received.append(chunk, static_cast<size_t>(n));
    }
    return received;
  }

  // Whether anything (data or the end) can be read within `ms`.
  static bool Readable(const Socket& client, int ms) {
    pollfd entry{client.fd(), POLLIN, 0};
    return poll(&entry, 1, ms) > 0;
  }

  static std::string Exchange(int port, const std::string& request) {
    Socket client = Connect(port);
    if (!client.IsOpen()) return "(could not connect)";
    SendText(client, request);
    return ReadToEnd(client);
  }

  static bool WaitForPhase(const Listener& listener, Phase phase) {
    for (int i = 0; i < 500 && listener.CurrentPhase() != phase; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return listener.CurrentPhase() == phase;
  }

  // on_change runs on the listener's thread just after the phase changes: a test that saw the
  // phase waits a moment for the call as well.
  bool ChangesReach(int count) const {
    for (int i = 0; i < 500 && changes_.load() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return changes_.load() == count;
  }

  static std::string Callback(const Listener& listener, const std::string& query_after_state) {
    return "GET /callback?state=" + listener.State() + query_after_state +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(listener.Port()) + "\r\n\r\n";
  }

  static std::string GoodCallback(const Listener& listener) {
    return Callback(listener, "&account=wolf&key=" + kKey);
  }

  std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(1000000);
  std::atomic<int> changes_{0};
};

TEST_F(ListenerTest, GoodCallbackIsAnsweredAndTakenOnce) {
  auto listener = MakeListener();
  Start(*listener);
  EXPECT_GE(listener->Port(), 1024);
  EXPECT_EQ(listener->State().size(), 43u);

  EXPECT_EQ(Exchange(listener->Port(), GoodCallback(*listener)), loopback::SuccessResponse());
  ASSERT_TRUE(WaitForPhase(*listener, Phase::Answered));
  EXPECT_TRUE(ChangesReach(1));
  EXPECT_EQ(listener->SecondsLeft(), 0);

  std::string account = "before";
  std::string key = "before";
  ASSERT_TRUE(listener->Take(account, key));
  EXPECT_EQ(account, "wolf");
  EXPECT_EQ(key, kKey);
  std::string again_account = "unchanged";
  std::string again_key = "unchanged";
  EXPECT_FALSE(listener->Take(again_account, again_key));
  EXPECT_EQ(again_account, "unchanged");
  EXPECT_EQ(again_key, "unchanged");
  EXPECT_EQ(listener->CurrentPhase(), Phase::Answered);
  EXPECT_FALSE(Listening(listener->Port())) << "the listening socket is closed";
}

TEST_F(ListenerTest, DeclinedCallbackGetsTheRefusalPage) {
  auto listener = MakeListener();
  Start(*listener);
  const std::string declined = Callback(*listener, "&error=access_denied&account=a&key=" + kKey);
  EXPECT_EQ(Exchange(listener->Port(), declined), loopback::DeniedResponse());
  ASSERT_TRUE(WaitForPhase(*listener, Phase::Declined));
  EXPECT_TRUE(ChangesReach(1));
  std::string account;
  std::string key;
  EXPECT_FALSE(listener->Take(account, key));
}

// A 21-character key once got the "Signed in" page while the window then refused it, and an
// answer the callback refused (a UTF-8 account, a raw "+" in the key) got a 404 while the window
// waited out its three minutes. Once the state matches, every refusal gets the "Not signed in"
// page; the wait ends Answered with nothing to take, which the window reports as an answer that
// was no game key.
TEST_F(ListenerTest, EveryAnswerRefusedAfterTheStateMatchedGetsTheNotSignedInPage) {
  const struct {
    const char* why;
    std::string after_state;
  } cases[] = {
      {"a 21-character key", "&account=wolf&key=" + kKey + "x"},
      {"a raw + in the key", "&account=wolf&key=" + kKey.substr(0, 10) + "+" + kKey.substr(11)},
      {"a space in the account", "&account=w%20olf&key=" + kKey},
      {"an account that is no UTF-8", "&account=w%C3&key=" + kKey},
      {"an undecodable key", "&account=wolf&key=" + kKey.substr(1) + "%zz"},
      {"the key twice", "&account=wolf&key=" + kKey + "&key=" + kKey},
      {"no key", "&account=wolf"},
      {"a 65-byte account", "&account=" + std::string(65, 'w') + "&key=" + kKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    changes_ = 0;
    auto listener = MakeListener();
    Start(*listener);
    EXPECT_EQ(Exchange(listener->Port(), Callback(*listener, c.after_state)),
              loopback::NotAKeyResponse());
    ASSERT_TRUE(WaitForPhase(*listener, Phase::Answered));
    EXPECT_TRUE(ChangesReach(1));
    std::string account = "unchanged";
    std::string key = "unchanged";
    EXPECT_FALSE(listener->Take(account, key));
    EXPECT_EQ(key, "unchanged");
    EXPECT_FALSE(Listening(listener->Port()));
  }
}

// The names a pasted key may carry come through the browser too.
TEST_F(ListenerTest, AnAccountWithUtf8LettersIsSignedIn) {
  auto listener = MakeListener();
  Start(*listener);
  EXPECT_EQ(Exchange(listener->Port(), Callback(*listener, "&account=%C3%86rin&key=" + kKey)),
            loopback::SuccessResponse());
  ASSERT_TRUE(WaitForPhase(*listener, Phase::Answered));
  std::string account;
  std::string key;
  ASSERT_TRUE(listener->Take(account, key));
  EXPECT_EQ(account, "\xC3\x86rin");
  EXPECT_EQ(key, kKey);
}

// A browser sent to "localhost" may reach the listener over IPv6: [::1] at the same port is
// ours and serves the same callback, and is given back with 127.0.0.1 when the wait ends.
TEST_F(ListenerTest, TheCallbackIsServedOnIpv6LoopbackToo) {
  auto listener = MakeListener();
  Start(*listener);
  Socket client = Connect6(listener->Port());
  ASSERT_TRUE(client.IsOpen()) << "nothing listens on [::1] at the listener's port";
  SendText(client, "GET /callback?state=" + listener->State() + "&account=wolf&key=" + kKey +
                       " HTTP/1.1\r\nHost: localhost:" + std::to_string(listener->Port()) +
                       "\r\n\r\n");
  EXPECT_EQ(ReadToEnd(client), loopback::SuccessResponse());
  ASSERT_TRUE(WaitForPhase(*listener, Phase::Answered));
  std::string account, key;
  EXPECT_TRUE(listener->Take(account, key));
  EXPECT_EQ(key, kKey);
  EXPECT_FALSE(Connect6(listener->Port()).IsOpen()) << "[::1] is given back";
}

TEST_F(ListenerTest, RequestInPiecesIsAnsweredOnceComplete) {
  auto listener = MakeListener();
  Start(*listener);
  const std::string request = GoodCallback(*listener);
  Socket client = Connect(listener->Port());
  ASSERT_TRUE(client.IsOpen());
  const size_t third = request.size() / 3;
  SendText(client, request.substr(0, third));
  EXPECT_FALSE(Readable(client, 100)) << "no answer to an unfinished request";
  SendText(client, request.substr(third, third));
  EXPECT_FALSE(Readable(client, 100));
  SendText(client, request.substr(2 * third));
  EXPECT_EQ(ReadToEnd(client), loopback::SuccessResponse());
  EXPECT_TRUE(WaitForPhase(*listener, Phase::Answered));
}

// Each kind of unusable request gets the 404 and leaves the listener waiting.
TEST_F(ListenerTest, SixtyThreeStrayRequestsThenAGoodOne) {
  auto listener = MakeListener();
  Start(*listener);
  const std::string host = "\r\nHost: 127.0.0.1:" + std::to_string(listener->Port()) + "\r\n\r\n";
  const std::string strays[] = {
      "GET /favicon.ico HTTP/1.1" + host,
      "GET /callback?state=wrong&account=a&key=k HTTP/1.1" + host,
      "GET /callback?state=" + listener->State() + "&account=a&key=k HTTP/1.1\r\n"
          "Host: evil.example:" + std::to_string(listener->Port()) + "\r\n\r\n",
      "NONSENSE\r\n\r\n",
      Callback(*listener, "&state=again&account=a&key=k"),
  };
  for (int i = 0; i < 63; ++i) {
    const std::string& stray = strays[i % std::size(strays)];
    ASSERT_EQ(Exchange(listener->Port(), stray), loopback::NotFoundResponse()) << "stray " << i;
  }
  EXPECT_EQ(listener->CurrentPhase(), Phase::Waiting);
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(Exchange(listener->Port(), GoodCallback(*listener)), loopback::SuccessResponse());
  EXPECT_TRUE(WaitForPhase(*listener, Phase::Answered));
  EXPECT_TRUE(ChangesReach(1));
}

TEST_F(ListenerTest, SixtyFourthStrayRequestEndsTheWait) {
  auto listener = MakeListener();
  Start(*listener);
  const std::string stray = "GET /favicon.ico HTTP/1.1\r\n\r\n";
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(Exchange(listener->Port(), stray), loopback::NotFoundResponse()) << "stray " << i;
  }
  ASSERT_TRUE(WaitForPhase(*listener, Phase::Failed));
  EXPECT_TRUE(ChangesReach(1));
  EXPECT_FALSE(Listening(listener->Port())) << "nothing listens after the end";
}

TEST_F(ListenerTest, OversizedRequestIsRefusedAndTheWaitGoesOn) {
  auto listener = MakeListener();
  Start(*listener);
  // 8,192 bytes with no end of header: the listener reads no further.
  const std::string oversized = "GET /callback?state=" + std::string(8192 - 20, 'x');
  EXPECT_EQ(Exchange(listener->Port(), oversized), loopback::NotFoundResponse());
  EXPECT_EQ(listener->CurrentPhase(), Phase::Waiting);
  EXPECT_EQ(Exchange(listener->Port(), GoodCallback(*listener)), loopback::SuccessResponse());
}

TEST_F(ListenerTest, SlowSenderIsCutAtTwoSeconds) {
  auto listener = MakeListener();
  Start(*listener);
  Socket slow = Connect(listener->Port());
  ASSERT_TRUE(slow.IsOpen());
  SendText(slow, "GET /callback?state=");
  // Give the listener time to accept at the clock's current reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Advance(1999);
  EXPECT_FALSE(Readable(slow, 400)) << "cut before 2 seconds";
  Advance(1);
  EXPECT_EQ(ReadToEnd(slow), loopback::NotFoundResponse());
  EXPECT_EQ(listener->CurrentPhase(), Phase::Waiting);
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(Exchange(listener->Port(), GoodCallback(*listener)), loopback::SuccessResponse());
}

TEST_F(ListenerTest, TimesOutAtTheDeadlineAndSaysSoOnce) {
  auto listener = MakeListener();
  Start(*listener);
  EXPECT_EQ(listener->SecondsLeft(), 180);
  Advance(1);
  EXPECT_EQ(listener->SecondsLeft(), 180) << "rounded up";
  Advance(178999);
  EXPECT_EQ(listener->SecondsLeft(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(listener->CurrentPhase(), Phase::Waiting);
  Advance(1000);
  EXPECT_EQ(listener->SecondsLeft(), 0);
  ASSERT_TRUE(WaitForPhase(*listener, Phase::TimedOut));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(ChangesReach(1));
  EXPECT_EQ(listener->SecondsLeft(), 0);
}

TEST_F(ListenerTest, CancelStopsTheWaitWithoutOnChange) {
  auto listener = MakeListener();
  Start(*listener);
  const int port = listener->Port();
  // A connection in the middle of its request does not hold the cancel up.
  Socket half = Connect(port);
  SendText(half, "GET /callback?state=");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  listener->Cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(listener->CurrentPhase(), Phase::Cancelled);
  EXPECT_EQ(ReadToEnd(half), "") << "an unfinished request gets no answer";
  listener->Cancel();
  EXPECT_EQ(listener->CurrentPhase(), Phase::Cancelled);
  EXPECT_EQ(listener->SecondsLeft(), 0);
  EXPECT_EQ(changes_, 0);
  EXPECT_FALSE(Connect(port).IsOpen());
}

TEST_F(ListenerTest, NewStartDropsAnAnswerNotTaken) {
  auto listener = MakeListener();
  Start(*listener);
  const int first_port = listener->Port();
  const std::string first_state = listener->State();
  ASSERT_EQ(Exchange(first_port, GoodCallback(*listener)), loopback::SuccessResponse());
  ASSERT_TRUE(WaitForPhase(*listener, Phase::Answered));

  Start(*listener);
  // The port is the system's choice and may come round again; the state never does.
  EXPECT_NE(listener->State(), first_state);
  std::string account;
  std::string key;
  EXPECT_FALSE(listener->Take(account, key));
  // The old state is worth nothing on the new port.
  const std::string stale =
      "GET /callback?state=" + first_state + "&account=a&key=k HTTP/1.1\r\n\r\n";
  EXPECT_EQ(Exchange(listener->Port(), stale), loopback::NotFoundResponse());
  EXPECT_EQ(listener->CurrentPhase(), Phase::Waiting);
  EXPECT_TRUE(ChangesReach(1));
}

TEST_F(ListenerTest, StartWithoutRandomnessFails) {
  loopback::EntropySources none;
  none.primary = [](unsigned char*, size_t) { return false; };
  none.fallback_path = "/nonexistent/urandom";
  auto listener = MakeListener(none);
  std::string error;
  EXPECT_FALSE(listener->Start(180, [this] { ++changes_; }, error));
  EXPECT_EQ(error, "no secure random numbers");
  EXPECT_EQ(listener->CurrentPhase(), Phase::Failed);
  EXPECT_EQ(listener->SecondsLeft(), 0);
  EXPECT_EQ(changes_, 0);
}

TEST_F(ListenerTest, DestructionCancels) {
  auto listener = MakeListener();
  EXPECT_EQ(listener->CurrentPhase(), Phase::Idle);
  EXPECT_EQ(listener->SecondsLeft(), 0);
  Start(*listener);
  const int port = listener->Port();
  listener.reset();
  EXPECT_EQ(changes_, 0);
  EXPECT_FALSE(Connect(port).IsOpen());
}

}  // namespace
