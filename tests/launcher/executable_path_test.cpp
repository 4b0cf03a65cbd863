/*
 * Checks that ExecutablePath gives an absolute, link-free path to the running test program, using
 * Linux's /proc/self/exe as the reference.
 */
#include "launcher/executable_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(ExecutablePath, NamesThisRunningProgramWithoutLinks) {
  const std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  // symlink_status does not follow links, so a returned link would fail here.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe")) << path;
  EXPECT_EQ(fs::path(path), fs::canonical(path));
}

}  // namespace
