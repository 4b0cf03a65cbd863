// The browser opener on Linux: xdg-open from the absolute folders of PATH, run without a shell,
// its output kept away from ours, its end reported without the caller ever waiting for it. The
// opener here is a script of the test's own.
#include "launcher/platform/open_url.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::BrowserOpener;
using State = platform::BrowserOpener::State;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

const char* Name(State state) {
  switch (state) {
    case State::kIdle: return "idle";
    case State::kRunning: return "running";
    case State::kOpened: return "opened";
    case State::kFailed: return "failed";
  }
  return "?";
}

// This process's standard error sent to a file for as long as it lives.
class StandardErrorTo {
 public:
  explicit StandardErrorTo(const std::string& file)
      : saved_(dup(2)), into_(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
    dup2(into_, 2);
  }
  ~StandardErrorTo() {
    dup2(saved_, 2);
    close(into_);
    close(saved_);
  }

 private:
  int saved_;
  int into_;
};

// Asks until the opener has ended (an opener that never ends fails the test after a minute).
State WaitForEnd(BrowserOpener& opener) {
  for (int i = 0; i < 6000 && opener.Check() == State::kRunning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return opener.state();
}

void WriteOpener(const std::string& path, const std::string& body) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteText(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(BrowserOpener, RunsTheOpenerAndReportsHowItEnded) {
  // An address a shell would act on: it must arrive as one argument, untouched.
  const std::string url = "http://127.0.0.1:5/launcher-login?state=s3cret&x=$(touch pwned);b c";
  const struct {
    const char* why;
    const char* script;  // the opener's body; null: no opener on PATH
    State ended;
  } cases[] = {
      {"no opener", nullptr, State::kFailed},
      {"an opener that succeeds", "printf '%s|%s' \"$#\" \"$1\" > \"$OUT\"\nexit 0\n",
       State::kOpened},
      {"an opener that fails and prints the address",
       "echo \"cannot open $1\" >&2\necho \"$1\"\nexit 3\n", State::kFailed},
      {"an opener killed by a signal", "kill -9 $$\n", State::kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    testing_support::ScopedEnv env;
    env.Set("PATH", dir / "bin");
    env.Set("OUT", dir / "out.txt");
    std::filesystem::create_directories(dir / "bin");
    if (c.script != nullptr) WriteOpener(dir / "bin/xdg-open", c.script);
    BrowserOpener opener;
    {
      const StandardErrorTo err(dir / "stderr.txt");
      const State started = opener.Start(url);
      EXPECT_EQ(Name(started), Name(c.script ? State::kRunning : State::kFailed));
      EXPECT_EQ(Name(WaitForEnd(opener)), Name(c.ended));
      EXPECT_EQ(Name(opener.Check()), Name(c.ended)) << "asked again, the same answer";
    }
    EXPECT_EQ(ReadText(dir / "stderr.txt"), "") << "the opener's output reached ours";
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    if (c.ended == State::kOpened) {
      EXPECT_EQ(ReadText(dir / "out.txt"), "1|" + url);
    }
    opener.Forget();
    EXPECT_EQ(Name(opener.state()), Name(State::kIdle));
  }
}

// An opener that runs on (one that runs the browser itself) never holds up its caller: it is
// reported running until it ends, and once forgotten a thread of its own reaps it.
TEST(BrowserOpener, AnOpenerThatRunsOnIsReportedRunningUntilItEnds) {
  TempDir dir;
  testing_support::ScopedEnv env;
  env.Set("PATH", dir / "bin");
  env.Set("GO", dir / "go");
  env.Set("DONE", dir / "done");
  // It also ends once the test's folder is gone, so that none outlives a failed test.
  WriteOpener(dir / "bin/xdg-open",
              "while [ ! -e \"$GO\" ] && [ -e \"$0\" ]; do /bin/sleep 0.02; done\n"
              ": > \"$DONE\"\nexit 0\n");
  BrowserOpener opener;
  ASSERT_EQ(Name(opener.Start("http://127.0.0.1:5/")), Name(State::kRunning));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Name(opener.Check()), Name(State::kRunning));
  WriteText(dir / "go", "");
  EXPECT_EQ(Name(WaitForEnd(opener)), Name(State::kOpened));
  EXPECT_TRUE(std::filesystem::exists(dir / "done"));

  // Forgotten while it runs: it is no longer followed, and still ends (reaped aside).
  std::filesystem::remove(dir / "go");
  std::filesystem::remove(dir / "done");
  ASSERT_EQ(Name(opener.Start("http://127.0.0.1:5/")), Name(State::kRunning));
  opener.Forget();
  EXPECT_EQ(Name(opener.Check()), Name(State::kIdle));
  WriteText(dir / "go", "");
  for (int i = 0; i < 6000 && !std::filesystem::exists(dir / "done"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "done"));
}

// A relative PATH entry ("", ".", "relbin", "./bin") names a folder under the working folder;
// a shell would run an opener planted there. Only absolute folders are looked in: the search
// goes on past relative entries to the first absolute folder that has one.
TEST(BrowserOpener, RelativePathEntriesAreNoPlaceToFindTheOpener) {
  const struct {
    const char* path;  // ABS: the absolute folder that holds the test's good opener
    State ended;
  } cases[] = {
      {":", State::kFailed},
      {".", State::kFailed},
      {"relbin", State::kFailed},
      {"./relbin:bin", State::kFailed},
      {"relbin::.:ABS", State::kOpened},
      {".:ABS", State::kOpened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    // Planted openers in the working folder and below it record that they ran.
    for (const char* folder : {"", "relbin/", "bin/"}) {
      WriteOpener(dir / (std::string(folder) + "xdg-open"), "echo planted >> \"$OUT\"\nexit 0\n");
    }
    WriteOpener(dir / "abs/xdg-open", "echo absolute >> \"$OUT\"\nexit 0\n");
    std::string path = c.path;
    if (const size_t at = path.find("ABS"); at != std::string::npos) {
      path.replace(at, 3, dir / "abs");
    }
    testing_support::ScopedEnv env;
    env.Set("PATH", path);
    env.Set("OUT", dir / "out.txt");
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    BrowserOpener opener;
    opener.Start("http://127.0.0.1:5/");
    EXPECT_EQ(Name(WaitForEnd(opener)), Name(c.ended));
    std::filesystem::current_path(here);
    EXPECT_EQ(ReadText(dir / "out.txt"), c.ended == State::kOpened ? "absolute\n" : "");
  }
}

}  // namespace
