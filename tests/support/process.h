// Runs a program as a child process with a given environment and collects what it wrote, for
// tests that check the launcher the way a script or a player meets it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, else 0
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `argv` (argv[0] is the program's path) with exactly `env` as its environment, in
// `folder` when that is not empty, with standard input closed. With a time limit (seconds,
// 0 for none) a child still running then is killed with SIGKILL.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& folder = "", int time_limit = 0);

// In a forked child: replaces it with `argv` and exactly `env`, with no descriptor above 2
// left open. Never returns (exit status 127 when the program cannot run).
[[noreturn]] void ExecWith(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env);

// In a forked child that will run a server for the test (nginx, Xvfb): the child is killed
// when the test process ends, however it ends (a crash, a kill, a failed assertion that leaves
// no destructor to run). `parent` is the test's pid, taken before the fork.
void DieWithParent(pid_t parent);

// The launcher built with the tests, and the demo package generator.
std::string LauncherExe();
std::string DemoPackageTool();

// Writes the demo game package at `root` with the project's generator; false when it failed.
bool MakeDemoPackage(const std::string& root);

// The base environment for running the launcher: PATH, HOME pointing at `home`, DISPLAY when
// the test has one, and the sanitizers' settings.
std::map<std::string, std::string> BaseEnv(const std::string& home);

}  // namespace testing_support
