/*
 * Checks reading and writing of the VERSION file in a fresh temporary folder, including the two
 * places where a write can fail.
 */
#include "launcher/update/install/installed_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(InstalledVersion, ReadsEveryDigitOfTheFile) {
  struct Case {
    const char* text;  // nullptr: no VERSION file
    int32_t version;
  };
  // Digits are gathered across other characters, so "v1.2" reads as 12. 1000000000 is the largest
  // value accepted here; one more reads as 0, the same as a missing file or one without digits.
  const Case cases[] = {
      {nullptr, 0}, {"", 0}, {"12\r\n", 12}, {"7\n", 7}, {"v1.2", 12}, {"none", 0},
      {"1000000000", 1000000000}, {"1000000001", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.text) testing_support::WriteText(dir / "VERSION", c.text);
    EXPECT_EQ(update::ReadInstalledVersion(dir.path()), c.version) << (c.text ? c.text : "(missing)");
  }
}

TEST(InstalledVersion, WritesTheNumberAndALineFeed) {
  TempDir dir;
  testing_support::WriteText(dir / "VERSION", "3\n");
  std::string error;
  ASSERT_TRUE(update::WriteInstalledVersion(dir.path(), 42, error)) << error;
  EXPECT_EQ(testing_support::ReadText(dir / "VERSION"), "42\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "VERSION.new"));
}

TEST(InstalledVersion, ReportsWhatCouldNotBeWritten) {
  TempDir dir;
  std::string error;
  // A folder standing where the draft goes makes the first step fail, before VERSION is touched.
  std::filesystem::create_directories(dir / "VERSION.new/x");
  EXPECT_FALSE(update::WriteInstalledVersion(dir.path(), 5, error));
  EXPECT_EQ(error, "cannot write the version file");
  std::filesystem::remove_all(dir / "VERSION.new");
  // Now the draft can be written, but a file cannot be renamed over a folder, hence the system's
  // error text.
  std::filesystem::create_directories(dir / "VERSION/x");
  EXPECT_FALSE(update::WriteInstalledVersion(dir.path(), 5, error));
  EXPECT_EQ(error, "cannot record the version: Is a directory");
}

}  // namespace
