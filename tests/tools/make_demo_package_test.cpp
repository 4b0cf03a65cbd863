// The demo package tool as `make run` uses it: --fresh starts from the same package every time,
// and never removes a folder it did not write.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/game_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

ProcessResult MakePackage(const std::vector<std::string>& args) {
  std::vector<std::string> argv{DemoPackageTool()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, BaseEnv("/nonexistent"));
}

TEST(MakeDemoPackage, FreshLeavesNothingOfAnEarlierRun) {
  TempDir dir;
  const std::string package = dir / "package", reference = dir / "reference";
  ASSERT_EQ(MakePackage({reference}).status, 0);
  ASSERT_EQ(MakePackage({package, "4"}).status, 0);
  // What a run leaves: an update's files, the updater's records, downloads, saved choices.
  WriteText(package + "/game/Data/Map/ember_road.map", "ember road\n");
  WriteText(package + "/.updater/issued", "1775088000\n");
  WriteText(package + "/.updater/downloads/patch-2.zip.part", "half");
  WriteText(package + "/launcher.ini", "language=ko\n");
  const ProcessResult r = MakePackage({"--fresh", package});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FirstDifference(Snapshot(package), Snapshot(reference)), "");
  EXPECT_FALSE(fs::exists(package + "/.updater"));
  EXPECT_FALSE(fs::exists(package + "/launcher.ini"));
}

TEST(MakeDemoPackage, FreshRemovesOnlyItsOwnPackage) {
  TempDir dir;
  const std::string theirs = dir / "theirs";
  WriteText(theirs + "/notes.txt", "someone's notes\n");
  const ProcessResult r = MakePackage({"--fresh", theirs});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds something other than a demo package"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(theirs + "/notes.txt"), "someone's notes\n");
  EXPECT_FALSE(fs::exists(theirs + "/VERSION"));
  // A folder that is not there yet, or is empty, is simply written.
  EXPECT_EQ(MakePackage({"--fresh", dir / "new"}).status, 0);
  fs::create_directories(dir / "empty");
  EXPECT_EQ(MakePackage({"--fresh", dir / "empty"}).status, 0);
  EXPECT_TRUE(fs::exists(dir / "empty/VERSION"));
}

}  // namespace
}  // namespace testing_support
