// The browser opener on Linux: xdg-open from PATH, run without a shell, its output kept away
// from ours, its failure reported. The opener here is a script of the test's own.
#include "launcher/platform/open_url.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// Runs OpenUrl with this process's standard error sent to a file; what reached it.
std::string StandardErrorOf(const std::function<void()>& call, const std::string& file) {
  const int saved = dup(2);
  const int into = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(into, 2);
  call();
  dup2(saved, 2);
  close(into);
  close(saved);
  return ReadText(file);
}

TEST(OpenUrl, RunsTheOpenerAndReportsWhatItSays) {
  // An address a shell would act on: it must arrive as one argument, untouched.
  const std::string url = "http://127.0.0.1:5/launcher-login?state=s3cret&x=$(touch pwned);b c";
  const struct {
    const char* why;
    const char* script;  // the opener's body; null: no opener on PATH
    bool opened;
  } cases[] = {
      {"no opener", nullptr, false},
      {"an opener that succeeds", "printf '%s|%s' \"$#\" \"$1\" > \"$OUT\"\nexit 0\n", true},
      {"an opener that fails and prints the address",
       "echo \"cannot open $1\" >&2\necho \"$1\"\nexit 3\n", false},
      {"an opener still running when the wait ends", "exec /bin/sleep 5\n", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing_support::ScopedEnv env;
    env.Set("PATH", dir / "bin");
    env.Set("OUT", dir / "out.txt");
    std::filesystem::create_directories(dir / "bin");
    if (c.script != nullptr) {
      WriteText(dir / "bin/xdg-open", std::string("#!/bin/sh\n") + c.script);
      std::filesystem::permissions(dir / "bin/xdg-open", std::filesystem::perms::owner_all);
    }
    bool opened = false;
    const auto start = std::chrono::steady_clock::now();
    const std::string err =
        StandardErrorOf([&] { opened = platform::OpenUrl(url, 500); }, dir / "stderr.txt");
    EXPECT_EQ(opened, c.opened) << c.why;
    EXPECT_EQ(err, "") << c.why << ": the opener's output reached ours";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.why;
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned")) << c.why;
    if (std::string(c.why) == "an opener that succeeds") {
      EXPECT_EQ(ReadText(dir / "out.txt"), "1|" + url);
    }
  }
}

// An empty PATH entry means the current folder to a shell; an opener planted there is not run.
TEST(OpenUrl, TheCurrentFolderIsNoPlaceToFindTheOpener) {
  TempDir dir;
  WriteText(dir / "xdg-open", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  testing_support::ScopedEnv env;
  env.Set("PATH", ":" + (dir / "empty"));
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_FALSE(platform::OpenUrl("http://127.0.0.1:5/", 500));
  std::filesystem::current_path(here);
}

}  // namespace
