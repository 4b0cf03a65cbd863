// The issue stamp that guards against a replayed old list: it is replaced whole, never rewritten
// in place, so a full disk or a power cut leaves the stamp already seen, never an empty one.
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>

#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/crash_states.h"

namespace testing_support {
namespace {

using update::Updater;

class IssueStampTest : public UpdaterTest {
 protected:
  std::string Stamp() const { return update::WorkDir(game()) + "/issued"; }
  void PublishIssued(int64_t issued) {
    FeedOptions options;
    options.issued = issued;
    Publish(ThreeReleases(), options);
  }
};

// The new stamp's bytes cannot be flushed (a full disk, a failing drive): the stamp already seen
// stays as it was, and no draft is left.
TEST_F(IssueStampTest, AFailedWriteKeepsTheStampAlreadySeen) {
  WriteText(Stamp(), "100\n");
  PublishIssued(200);
  sys_.hooks().disk = [](update::DiskCall call, const std::string&) {
    return call == update::DiskCall::kSyncFile ? ENOSPC : 0;
  };
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpdateAvailable);
  sys_.hooks().disk = nullptr;
  EXPECT_EQ(ReadText(Stamp()), "100\n");
  EXPECT_FALSE(std::filesystem::exists(Stamp() + ".new"));
}

TEST_F(IssueStampTest, APowerCutLeavesTheOldStampOrTheNewOne) {
  WriteText(Stamp(), "100\n");
  PublishIssued(200);
  DiskTrace trace(game());
  sys_.hooks().disk = [&trace](update::DiskCall call, const std::string& path) {
    if (call == update::DiskCall::kSyncFile || call == update::DiskCall::kSyncFolder) {
      trace.Flush(path);
    } else {
      trace.Point();
    }
    return 0;
  };
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpdateAvailable);
  updater_.reset();
  sys_.hooks().disk = nullptr;
  trace.End();
  ASSERT_EQ(ReadText(Stamp()), "200\n");
  const CrashCheck result = CheckCrashStates(trace, [](const std::string& cut) -> std::string {
    const std::string stamp = ReadText(update::WorkDir(cut) + "/issued");
    return stamp == "100\n" || stamp == "200\n" ? "" : "the stamp reads \"" + stamp + "\"";
  });
  std::cout << "power cuts, " << Describe("issue stamp", result) << "\n";
  EXPECT_EQ(result.failed, 0u) << result.first_failure;
  EXPECT_GT(result.states, 1u);
}

}  // namespace
}  // namespace testing_support
