#include "launcher/update/update_progress.h"

#include <gtest/gtest.h>

namespace {

using update::UpdateProgress;
using Stage = UpdateProgress::Stage;

constexpr double kLeastFinish = 8388608;

TEST(UpdateProgress, DownloadIsOneUnitPerByteBeforeTheFinish) {
  UpdateProgress p;
  p.Plan(100, 0, 0, 0);
  p.Download(50);
  EXPECT_DOUBLE_EQ(p.Shown(), 50.0 / (100 + kLeastFinish));
  p.Download(500);  // more than planned counts as all of it
  EXPECT_DOUBLE_EQ(p.Shown(), 100.0 / (100 + kLeastFinish));
}

TEST(UpdateProgress, UnitsOfEachStage) {
  UpdateProgress p;
  p.Plan(1000000000, 10, 4000, 3);  // work: 1e9 + 10*49152 + 1000 + 3*2048
  const double unpack = 10 * 49152.0 + 4000 * 0.25;
  const double apply = 3 * 2048.0;
  const double work = 1e9 + unpack + apply;
  const double finish = 0.01 * work;  // larger than 8 MiB here
  const struct {
    Stage stage;
    double fraction;
    double units;
  } cases[] = {
      {Stage::Download, 0.5, 5e8},
      {Stage::Download, -1, 0},  // clamped
      {Stage::Unpack, 0, 1e9},
      {Stage::Unpack, 0.5, 1e9 + unpack / 2},
      {Stage::Apply, 1, 1e9 + unpack + apply},
      {Stage::Apply, 7, 1e9 + unpack + apply},  // clamped
      {Stage::Finish, 0.25, work + finish / 4},
      {Stage::Done, 0, work + finish},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(p.Units(c.stage, c.fraction), c.units)
        << "stage " << static_cast<int>(c.stage) << ", fraction " << c.fraction;
  }
}

TEST(UpdateProgress, NeverMovesBackwards) {
  UpdateProgress p;
  p.Plan(1000, 0, 0, 0);
  p.Download(800);
  const double shown = p.Shown();
  p.Download(200);
  EXPECT_EQ(p.Shown(), shown);
  p.Report(0);
  EXPECT_EQ(p.Shown(), shown);
}

TEST(UpdateProgress, UnpackWeighsFilesAndBytes) {
  UpdateProgress p;
  p.Plan(0, 4, 786432, 0);  // files and bytes weigh the same: 4 * 49152 = 786432 * 0.25
  const double unpack = 4 * 49152.0 + 786432 * 0.25;
  const double end = unpack + kLeastFinish;
  p.Unpack(2, 0);  // half the files: a quarter of the weight
  EXPECT_DOUBLE_EQ(p.Shown(), (unpack / 4) / end);
  p.Unpack(4, 786432);
  EXPECT_DOUBLE_EQ(p.Shown(), unpack / end);

  UpdateProgress empty;
  empty.Plan(100, 0, 0, 0);
  empty.Unpack(0, 0);  // nothing to unpack: the end of unpacking
  EXPECT_DOUBLE_EQ(empty.Shown(), 100 / (100 + kLeastFinish));
}

TEST(UpdateProgress, ApplyUsesItsOwnArgumentsForTheRatio) {
  UpdateProgress p;
  p.Plan(0, 0, 0, 100);
  const double end = 100 * 2048.0 + kLeastFinish;
  p.Apply(1, 4);
  EXPECT_DOUBLE_EQ(p.Shown(), 25 * 2048.0 / end);
  p.Apply(0, 0);  // a total of 0 counts as complete
  EXPECT_DOUBLE_EQ(p.Shown(), 100 * 2048.0 / end);
}

TEST(UpdateProgress, FinishAndDone) {
  UpdateProgress p;
  p.Plan(100, 0, 0, 0);
  p.Finish(0.5);
  EXPECT_DOUBLE_EQ(p.Shown(), (100 + kLeastFinish / 2) / (100 + kLeastFinish));
  p.Finish(2);
  EXPECT_DOUBLE_EQ(p.Shown(), 1);
  p.Plan(100, 0, 0, 0);
  EXPECT_EQ(p.Shown(), 0);
  p.Done();
  EXPECT_EQ(p.Shown(), 1);
}

TEST(UpdateProgress, ReplanSpreadsTheRestOverTheRestOfTheBar) {
  UpdateProgress p;
  p.Plan(1000, 1, 0, 0);
  p.Download(1000);
  const double before = p.Shown();
  EXPECT_DOUBLE_EQ(before, 1000 / (1000 + 49152 + kLeastFinish));
  p.Replan(100, 0, 10);  // the real sizes: far more work than estimated
  EXPECT_EQ(p.Shown(), before);
  const double end = 1000 + 100 * 49152.0 + 10 * 2048.0 + kLeastFinish;
  p.Unpack(50, 0);
  EXPECT_DOUBLE_EQ(p.Shown(), before + (50 * 49152.0) * (1 - before) / (end - 1000));
  p.Finish(1);
  EXPECT_DOUBLE_EQ(p.Shown(), 1);
}

TEST(UpdateProgress, DownloadOfNothingReportsTheStart) {
  UpdateProgress p;
  p.Plan(0, 0, 0, 0);
  p.Download(100);
  EXPECT_EQ(p.Shown(), 0);
}

// An update's course, step by step as the update job reports it: the real sizes of the unpacking
// arrive only when the downloads are done (far more or far less than guessed), and the fraction
// never goes back whatever they are.
TEST(UpdateProgress, AWholeUpdateNeverGoesBack) {
  const struct {
    const char* name;
    uint64_t files, bytes, changes;
  } replans[] = {
      {"many small files", 20000, 30000000, 20000},
      {"a few large ones", 2, 4000000000, 2},
      {"nothing to unpack", 0, 0, 0},
  };
  for (const auto& c : replans) {
    SCOPED_TRACE(c.name);
    UpdateProgress p;
    p.Plan(100000000, 0, 100000000, 0);
    double last = p.Shown();
    const auto step = [&](const char* what) {
      EXPECT_GE(p.Shown(), last) << what;
      EXPECT_LE(p.Shown(), 1) << what;
      last = p.Shown();
    };
    for (uint64_t done = 0; done <= 100000000; done += 12500000) {
      p.Download(done);
      step("download");
    }
    const double downloaded = p.Shown();
    EXPECT_GT(downloaded, 0.5);
    p.Replan(c.files, c.bytes, c.changes);
    step("replan");
    EXPECT_EQ(p.Shown(), downloaded);
    for (uint64_t k = 0; k <= 4; ++k) {
      p.Unpack(c.files * k / 4, c.bytes * k / 4);
      step("unpack");
    }
    for (uint64_t k = 0; k <= 4; ++k) {
      p.Apply(c.changes * k / 4, c.changes);
      step("apply");
    }
    p.Finish(0.3);
    step("finish");
    p.Finish(1);
    step("finished");
    EXPECT_DOUBLE_EQ(p.Shown(), 1);
  }
}

}  // namespace
