/*
 * Checks the launcher's log from opening to crash: a line goes to standard error with a "launcher:
 * " prefix and, if a log file could be opened, to that file without it. OpenLauncherLog() comes
 * first in each test, because it picks the file from the package root and LogPath() and LogLine()
 * then rely on that choice. The crash test runs in a child process, since its handler ends the
 * process.
 */
#include "launcher/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <stdexcept>
#include <thread>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadText;

TEST(LauncherLog, LinesGoToStandardErrorAndBareIntoTheFile) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  env.Set("UMBRAVEL_PACKAGE_ROOT", dir.path());
  testing_support::WriteText(dir / "launcher.log", "old run\n");

  OpenLauncherLog();
  EXPECT_EQ(LogPath(), dir / "launcher.log");
  EXPECT_EQ(ReadText(LogPath()), "") << "the log is truncated once per run";

  ::testing::internal::CaptureStderr();
  LogLine("first");
  ReportStartupFailure("Could not start the display (SDL).", "no display");
  // An empty detail leaves out the parentheses altogether.
  ReportStartupFailure("Something", "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "launcher: first\n"
            "launcher: error: Could not start the display (SDL). (no display)\n"
            "launcher: error: Something\n");
  EXPECT_EQ(ReadText(LogPath()),
            "first\nerror: Could not start the display (SDL). (no display)\nerror: Something\n");
}

TEST(LauncherLog, WithoutAFileOnlyStandardError) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  // No root at all, and a root whose folder does not exist. The second must not be created just to
  // hold a log.
  for (const std::string& root : {std::string(), dir / "missing/folder"}) {
    SCOPED_TRACE("root: \"" + root + "\"");
    env.Set("UMBRAVEL_PACKAGE_ROOT", root);
    OpenLauncherLog();
    EXPECT_EQ(LogPath(), "");
    ::testing::internal::CaptureStderr();
    LogLine("still said");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "launcher: still said\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// An exception nobody catches ends in the terminate handler: one crash line, then an abort.
TEST(LauncherLog, UncaughtExceptionLogsTheCrashAndAborts) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  env.Set("UMBRAVEL_PACKAGE_ROOT", dir.path());
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  // The abort ends only the child; the parent stays alive to inspect what it left behind.
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    OpenLauncherLog();
    std::set_terminate(OnTerminate);
    // An exception leaving a thread's function is never caught by anyone.
    std::thread([] { throw std::runtime_error("boom"); }).join();
    // Reached only if the exception did not end the process. _exit skips the test program's own
    // exit handlers, and the parent then fails on WIFSIGNALED.
    _exit(0);
  }
  // While the parent holds a write end, read() would never report the end of the data and the loop
  // below would hang.
  close(err_pipe[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  // The exception's own text, "boom", does not appear in the line.
  EXPECT_EQ(err, "launcher: crash: an unexpected error (std::terminate)\n");
  EXPECT_EQ(ReadText(dir / "launcher.log"), "crash: an unexpected error (std::terminate)\n");
}

}  // namespace
