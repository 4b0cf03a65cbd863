// The website sign-in end to end: the launcher's window on a private X server, its browser
// opener (xdg-open, found through PATH as the system finds it) pointed at headless Chromium,
// and a tiny website of this test's own on 127.0.0.1 that sends the browser back to the
// launcher's listener. The paste flow uses the real X clipboard through xclip. The tests of the
// opener's time limit run the window's loop in a child of the test, with a clock of their own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "launcher/window/launcher.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using testing_support::ReadText;
using testing_support::RunProcess;
using testing_support::WriteText;

const char kKey[] = "Ab3dEf6hIj9kLm2nOp5q";  // 20 characters: a well-formed game key

// A TCP socket bound to a free port of 127.0.0.1; `port` gets the port.
int BindLoopback(int& port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

// What the tiny website sends back after the state: a sign-in, or a refusal.
const std::string kSignedIn = std::string("&account=hero&key=") + kKey;
const std::string kDeclined = "&error=access_denied";

// The game's website, reduced to what the sign-in needs: the sign-in page answers with a
// redirect to the launcher's callback carrying `answer` after the state, the key page with a
// plain page.
class TinySite {
 public:
  explicit TinySite(std::string answer) : answer_(std::move(answer)) {
    listening_ = BindLoopback(port_);
    listen(listening_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinySite() {
    stop_ = true;
    shutdown(listening_, SHUT_RDWR);
    close(listening_);
    thread_.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      const int connection = accept(listening_, nullptr, nullptr);
      if (connection < 0) continue;
      // Browsers open spare connections and send nothing on them: never wait on one for long.
      const timeval patience{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      char buffer[4096] = {};
      const ssize_t n = recv(connection, buffer, sizeof buffer - 1, 0);
      const std::string request(buffer, n > 0 ? static_cast<size_t>(n) : 0);
      if (request.rfind("GET ", 0) != 0) {  // a browser's spare connection, or the shutdown
        close(connection);
        continue;
      }
      const std::string path = request.substr(4, request.find(' ', 4) - 4);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_ += path + "\n";
      }
      const std::string reply = Answer(path);
      send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }
  std::string Answer(const std::string& path) const {
    std::smatch m;
    if (std::regex_search(path, m, std::regex("^/launcher-login\\?port=(\\d+)&state=([A-Za-z0-9_-]+)$"))) {
      const std::string back =
          "http://127.0.0.1:" + m[1].str() + "/callback?state=" + m[2].str() + answer_;
      return "HTTP/1.1 302 Found\r\nLocation: " + back + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    const std::string body = "<html><title>Game key</title><body>your key</body></html>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

  std::string answer_;
  int listening_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string requests_;
};

int FreePort() {
  int port = 0;
  close(BindLoopback(port));
  return port;
}

class SignInWindowTest : public testing_support::XvfbSuite {
 protected:

  void SetUp() override {
    ASSERT_TRUE(xvfb().ok()) << xvfb().error();
    ASSERT_TRUE(testing_support::MakeDemoPackage(root()));
    devtools_port_ = FreePort();
    // The browser opener: records what it was asked to open; sign-in pages go to Chromium.
    WriteText(dir_ / "bin/xdg-open", R"sh(#!/bin/sh
echo "$1" >> "$OPENED_LOG"
case "$1" in
  */launcher-login*)
    chromium --headless=new --no-sandbox --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --user-data-dir="$BROWSER_PROFILE" --remote-debugging-port="$DEVTOOLS_PORT" "$1" \
      >/dev/null 2>&1 &
    echo $! > "$BROWSER_PID" ;;
esac
exit 0
)sh");
    std::filesystem::permissions(dir_ / "bin/xdg-open", std::filesystem::perms::owner_all);
    env_ = testing_support::BaseEnv(dir_ / "home");
    env_["ASAN_OPTIONS"] = "detect_leaks=0";  // as in the script tests: SDL unloads X libraries
    env_["UMBRAVEL_PACKAGE_ROOT"] = root();
    env_["PATH"] = (dir_ / "bin") + ":/usr/bin:/bin";
    env_["OPENED_LOG"] = dir_ / "opened.txt";
    env_["BROWSER_PROFILE"] = dir_ / "profile";
    env_["BROWSER_PID"] = dir_ / "browser.pid";
    env_["DEVTOOLS_PORT"] = std::to_string(devtools_port_);
  }
  void TearDown() override { StopBrowser(); }

  void StopBrowser() {
    const std::string pid = ReadText(dir_ / "browser.pid");
    if (!pid.empty()) {
      kill(std::stoi(pid), SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(std::stoi(pid), SIGKILL);
    }
    std::filesystem::remove(dir_ / "browser.pid");
  }
  // A browser of its own for the next run: a fresh profile and DevTools port.
  void FreshBrowser(const std::string& name) {
    StopBrowser();
    devtools_port_ = FreePort();
    env_["BROWSER_PROFILE"] = dir_ / ("profile-" + name);
    env_["DEVTOOLS_PORT"] = std::to_string(devtools_port_);
  }

  std::string root() const { return dir_ / "package"; }
  testing_support::ProcessResult Run(const std::string& script) {
    return RunProcess({testing_support::LauncherExe(), "--desktop", "1920x1080", "--script", script},
                      env_, dir_.path(), 90);
  }
  // The window's own loop in a child of the test, with env_ and the given clock for its time
  // limits, outside a game package (no update service; the choices go to a home of their own).
  // What it printed goes to err.txt. Its exit status, -1 when it did not exit (the child is
  // killed after 90 seconds).
  int RunWindowHere(const std::string& script, Uint32 (*ticks)()) {
    std::filesystem::create_directories(dir_ / "window-home");
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(90);
      clearenv();
      for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
      unsetenv("UMBRAVEL_PACKAGE_ROOT");
      setenv("UMBRAVEL_HOME", (dir_ / "window-home").c_str(), 1);
      const int err = open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) _exit(99);
      int status = 98;  // an exception: never back into the test's own framework
      try {
        Launcher launcher;
        launcher.desktop = {1920, 1080};
        launcher.ticks = ticks;
        status = launcher.Run(script);
      } catch (...) {
      }
      _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // An opener that records the address, then runs until the file `until` exists and fails. It
  // also ends once the test's folder is gone, so that none outlives a failed test.
  void WriteOpenerThatRunsUntil(const std::string& until) {
    WriteText(dir_ / "bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$OPENED_LOG\"\n"
                                     "while [ ! -e '" + until + "' ] && [ -e \"$0\" ]; do\n"
                                     "  /bin/sleep 0.02\ndone\n"
                                     "echo ended >> \"$OPENED_LOG\"\nexit 3\n");
    std::filesystem::permissions(dir_ / "bin/xdg-open", std::filesystem::perms::owner_all);
  }
  // The browser's open pages as DevTools lists them (url and title of each).
  std::string BrowserPages() {
    const auto result = RunProcess(
        {"/usr/bin/curl", "-s", "http://127.0.0.1:" + std::to_string(devtools_port_) + "/json/list"},
        testing_support::BaseEnv(dir_.path()));
    return result.out;
  }
  std::string WaitForPage(const std::string& title) {
    std::string pages;
    for (int i = 0; i < 100 && pages.find(title) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pages = BrowserPages();
    }
    return pages;
  }
  std::string Clipboard() {
    return RunProcess({"/usr/bin/xclip", "-o", "-selection", "clipboard"},
                      testing_support::BaseEnv(dir_.path()))
        .out;
  }
  void SetClipboard(const std::string& text) {
    WriteText(dir_ / "clip.txt", text);
    // xclip stays behind to serve the selection: it must not hold on to our pipes.
    RunProcess({"/bin/sh", "-c", "/usr/bin/xclip -selection clipboard -i '" + (dir_ / "clip.txt") +
                                     "' >/dev/null 2>&1"},
               testing_support::BaseEnv(dir_.path()));
    // xclip takes the selection from its own background process, which on a busy machine may
    // not have it yet when the command above returns: the launcher would find no key.
    for (int tries = 0; tries < 100 && Clipboard() != text; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  testing_support::TempDir dir_;
  std::map<std::string, std::string> env_;
  int devtools_port_ = 0;
};

TEST_F(SignInWindowTest, BrowserSignInStartsTheGameWithTheKey) {
  TinySite site(kSignedIn);
  env_["UMBRAVEL_WEBSITE_URL"] = site.Base() + "//";
  const auto result = Run("weblogin");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string played = ReadText(root() + "/played.txt");
  EXPECT_NE(played.find("UMBRAVEL_WEB_ACCOUNT=hero\n"), std::string::npos) << played;
  EXPECT_NE(played.find(std::string("UMBRAVEL_WEB_KEY=") + kKey + "\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(played, std::regex("UMBRAVEL_WEB_KEY_TIME=[0-9]{10}\n")));
  EXPECT_EQ(result.err.find(kKey), std::string::npos) << "the key is never printed";
  EXPECT_EQ(ReadText(root() + "/launcher.log").find(kKey), std::string::npos);
  EXPECT_NE(result.err.find("launcher: website sign-in: answered"), std::string::npos);
  // The browser shows the success page, and its script took the key out of the address.
  const std::string pages = WaitForPage("Signed in - Umbravel Emberwake");
  EXPECT_NE(pages.find("Signed in - Umbravel Emberwake"), std::string::npos) << pages;
  EXPECT_TRUE(std::regex_search(pages, std::regex("\"url\": \"http://127.0.0.1:[0-9]+/\""))) << pages;
  EXPECT_EQ(pages.find(kKey), std::string::npos) << pages;
  EXPECT_NE(site.Requests().find("/launcher-login?port="), std::string::npos)
      << "a base ending in slashes gives one slash before the path";
}

TEST_F(SignInWindowTest, DeclinedInTheBrowserIsReported) {
  TinySite site(kDeclined);
  env_["UMBRAVEL_WEBSITE_URL"] = site.Base();
  const auto result = Run("weblogin; waitsignin:declined; quit");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("launcher: website sign-in: declined"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(root() + "/played.txt"));
  const std::string pages = WaitForPage("Sign-in cancelled - Umbravel Emberwake");
  EXPECT_NE(pages.find("Sign-in cancelled - Umbravel Emberwake"), std::string::npos) << pages;
}

TEST_F(SignInWindowTest, PastedKeyIsUsedOnceAndTheClipboardEmptied) {
  env_["UMBRAVEL_WEBSITE_URL"] = "http://127.0.0.1:9";
  SetClipboard(std::string("hero:") + kKey);
  // A usable key on the clipboard wins over the browser: no page is opened.
  const auto result = Run("weblogin");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string played = ReadText(root() + "/played.txt");
  EXPECT_NE(played.find(std::string("UMBRAVEL_WEB_KEY=") + kKey + "\n"), std::string::npos) << played;
  EXPECT_EQ(Clipboard(), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "opened.txt")) << "no page needed opening";
}

TEST_F(SignInWindowTest, PastedTextThatIsNoKeyChangesNothing) {
  env_["UMBRAVEL_WEBSITE_URL"] = "http://127.0.0.1:9/";
  SetClipboard("hello there");
  // "Paste a key" appears while the browser sign-in waits; the game-key page's opener is
  // followed until it ends, so its line is in the record before the window goes.
  const auto result = Run("weblogin; webpaste; waitsignin:cancelled; quit");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(root() + "/played.txt"));
  EXPECT_EQ(Clipboard(), "hello there");
  const std::string opened = ReadText(dir_ / "opened.txt");
  EXPECT_NE(opened.find("http://127.0.0.1:9/account/game-key\n"), std::string::npos) << opened;
  EXPECT_EQ(result.err.find("website sign-in: cancelled"), std::string::npos)
      << "Paste a key does not report the cancelled wait";
}

// A browser that cannot be opened (no opener, or one that fails) is said so: the wait ends, and
// the sign-in's address (its port and state) reaches neither standard error nor the log, though
// a failing opener prints it. PATH holds only the test's folder: with the system's folders on
// it, "no opener" found the system's own xdg-open, which tried browser after browser and, on a
// busy machine, was still trying when its time was up, so it was taken to be opening the page.
TEST_F(SignInWindowTest, ABrowserThatCannotBeOpenedIsSaidSoAndTheAddressStaysPrivate) {
  TinySite site(kSignedIn);
  env_["UMBRAVEL_WEBSITE_URL"] = site.Base();
  env_["PATH"] = dir_ / "bin";
  const struct {
    const char* why;
    const char* opener;  // null: none on PATH
  } cases[] = {
      {"no opener", nullptr},
      {"an opener that fails", "#!/bin/sh\necho \"$1\" >> \"$OPENED_LOG\"\n"
                               "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "bin/xdg-open");
    std::filesystem::remove(dir_ / "opened.txt");
    if (c.opener != nullptr) {
      WriteText(dir_ / "bin/xdg-open", c.opener);
      std::filesystem::permissions(dir_ / "bin/xdg-open", std::filesystem::perms::owner_all);
    }
    // The failed opener ends the listener's wait, which the window takes as cancelled without
    // saying so; the step waits for that state, however long the opener takes to fail.
    const auto result = Run("weblogin; waitsignin:cancelled; quit");
    EXPECT_EQ(result.status, 0) << c.why << ": " << result.err;
    EXPECT_EQ(result.err.find("step 'waitsignin:cancelled' failed"), std::string::npos) << c.why;
    const std::string log = ReadText(root() + "/launcher.log");
    EXPECT_NE(log.find("website sign-in: the browser could not be opened"), std::string::npos)
        << c.why << ": " << log;
    for (const std::string& text : {result.err, log}) {
      EXPECT_EQ(text.find("launcher-login"), std::string::npos) << c.why << ": " << text;
      EXPECT_EQ(text.find("state="), std::string::npos) << c.why << ": " << text;
    }
    EXPECT_FALSE(std::filesystem::exists(root() + "/played.txt")) << c.why;
    if (c.opener != nullptr) {
      EXPECT_NE(ReadText(dir_ / "opened.txt").find("/launcher-login?"), std::string::npos) << c.why;
    }
  }
}

// The opener is followed, never waited for: while it runs the window goes on drawing and running
// its script. The clock of the window's time limits stands still here, so the opener's limit
// never passes however slow the machine is: this opener ends (with a failure) only once the
// window has drawn a frame into a capture while it ran, and the failure is then said.
TEST_F(SignInWindowTest, TheWindowKeepsDrawingWhileTheOpenerRuns) {
  env_["UMBRAVEL_WEBSITE_URL"] = "http://127.0.0.1:9";
  const std::string shot = dir_ / "shot.png";
  WriteOpenerThatRunsUntil(shot);
  const int status = RunWindowHere(
      "weblogin; waitsignin:opening; capture:" + shot + "; waitsignin:cancelled; quit",
      [] { return Uint32{1000}; });
  const std::string err = ReadText(dir_ / "err.txt");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("failed\n"), std::string::npos) << "every step was answered: " << err;
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_NE(err.find("launcher: website sign-in: the browser could not be opened\n"),
            std::string::npos)
      << err;
  const std::string opened = ReadText(dir_ / "opened.txt");
  EXPECT_NE(opened.find("/launcher-login?"), std::string::npos) << opened;
  EXPECT_NE(opened.find("ended\n"), std::string::npos) << opened;
}

// An opener still running when its time is up (one that runs the browser itself and ends with
// it) is taken to be opening the page: the sign-in waits for the website's answer. The clock
// here moves a second at every reading, so the limit passes within a few frames; the opener
// itself runs until the test lets it go.
TEST_F(SignInWindowTest, AnOpenerStillRunningAtItsTimeLimitIsTakenToBeOpeningThePage) {
  env_["UMBRAVEL_WEBSITE_URL"] = "http://127.0.0.1:9";
  const std::string release = dir_ / "release";
  WriteOpenerThatRunsUntil(release);
  static std::atomic<Uint32> now{0};
  const int status =
      RunWindowHere("weblogin; waitsignin:waiting; quit", [] { return now += 1000; });
  const std::string err = ReadText(dir_ / "err.txt");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("failed\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("could not be opened"), std::string::npos) << err;
  const std::string opened = ReadText(dir_ / "opened.txt");
  EXPECT_NE(opened.find("/launcher-login?"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("ended\n"), std::string::npos) << "the opener ran on: " << opened;
  WriteText(release, "");
}

// Once the state matches, every answer the launcher refuses gets the "Not signed in" page in the
// browser and ends the wait at once (a 404 left the window waiting out its three minutes): the
// window says the answer was no game key, and no game starts.
TEST_F(SignInWindowTest, RefusedAnswersGetTheNotSignedInPageAndEndTheWait) {
  const struct {
    const char* why;
    std::string answer;
  } cases[] = {
      {"a raw + in the key", "&account=hero&key=Ab3dEf6hIj+kLm2nOp5q"},
      {"an escape that cannot be read", std::string("&account=he%zzro&key=") + kKey},
      {"no key", "&account=hero"},
      {"the key twice", std::string("&account=hero&key=") + kKey + "&key=" + kKey},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FreshBrowser(std::to_string(n++));
    TinySite site(c.answer);
    env_["UMBRAVEL_WEBSITE_URL"] = site.Base();
    const auto result = Run("weblogin; waitsignin:answered; quit");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("failed\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("launcher: website sign-in: answered\n"), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(root() + "/played.txt"));
    const std::string pages = WaitForPage("Not signed in - Umbravel Emberwake");
    EXPECT_NE(pages.find("Not signed in - Umbravel Emberwake"), std::string::npos) << pages;
    EXPECT_EQ(result.err.find(kKey), std::string::npos) << "the key is never printed";
  }
}

// An account with letters beyond ASCII, which a pasted key may carry, comes through the browser
// too, and the game gets it as sent.
TEST_F(SignInWindowTest, AnAccountWithUtf8LettersSignsInThroughTheBrowser) {
  TinySite site(std::string("&account=%C3%86rin&key=") + kKey);
  env_["UMBRAVEL_WEBSITE_URL"] = site.Base();
  const auto result = Run("weblogin");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string played = ReadText(root() + "/played.txt");
  EXPECT_NE(played.find("UMBRAVEL_WEB_ACCOUNT=\xC3\x86rin\n"), std::string::npos) << played;
  EXPECT_NE(played.find(std::string("UMBRAVEL_WEB_KEY=") + kKey + "\n"), std::string::npos);
  const std::string pages = WaitForPage("Signed in - Umbravel Emberwake");
  EXPECT_NE(pages.find("Signed in - Umbravel Emberwake"), std::string::npos) << pages;
}

}  // namespace
