// Helpers for the localisation tests: putting the library's process-wide state back after a test,
// and running a check in a fresh process for what the library settles once per process (the
// starting language, strict mode, the once-only load).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lang/lang.h"

namespace lang_testing {

// Leaves English current, an empty catalogue and no logger behind, whatever the test did.
class LangTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Lang::Clear();
    Lang::SetCurrent("en");
    Lang::SetLogger({});
  }
};

// Ends the fresh process: status 0 when `problem` is empty, else 1 with the problem on stderr,
// which the failing EXPECT_IN_FRESH_PROCESS prints.
[[noreturn]] inline void ExitWithVerdict(const std::string& problem) {
  if (problem.empty()) std::exit(0);
  std::fprintf(stderr, "%s\n", problem.c_str());
  std::exit(1);
}

}  // namespace lang_testing

// Runs `check` (an expression giving "" or what went wrong) in a newly started copy of the test
// executable, so state that the library works out once per process starts unset. The
// "threadsafe" style re-executes the binary instead of forking the current process.
#define EXPECT_IN_FRESH_PROCESS(check)                                                   \
  do {                                                                                   \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                      \
    EXPECT_EXIT(::lang_testing::ExitWithVerdict(check), ::testing::ExitedWithCode(0), ""); \
  } while (0)
