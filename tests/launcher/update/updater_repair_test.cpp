// The repair job against the scripted server: which files it finds broken, which archives it
// fetches, what it says, and a stop while it checks files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "launcher/update/install/installed_version.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/game_tree.h"

namespace testing_support {
namespace {

using update::Updater;

class RepairTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    Publish(ThreeReleases());
    WriteRelease(game(), ThreeReleases()[2]);
    intact_ = Snapshot(game());
  }
  // Serves `index` as the file list, with a list that names its size and digest.
  void ServeFileList(const std::string& index) {
    const FeedArchive old = feed_.archives["files.txt.gz"];
    std::string list = feed_.list;
    list.replace(list.find(old.sha256), old.sha256.size(), update::Sha256Hex(index));
    const std::string old_size = "\"size\": " + std::to_string(old.size) + "}}";
    list.replace(list.find(old_size), old_size.size(),
                 "\"size\": " + std::to_string(index.size()) + "}}");
    server_.Put("/latest.json", list);
    server_.Put("/files.txt.gz", index);
  }
  // A plain file list of the installed files, each said to come from archive_of(path).
  std::string PlainIndex(const std::function<std::string(const std::string&)>& archive_of,
                         const std::string& line_end) {
    std::string index;
    for (const std::string path : {"Data/a.txt", "Data/b.txt", "Data/c.txt", "bin/game"}) {
      const std::string bytes = ReadText(game() + "/" + path);
      index += path + "\t" + std::to_string(bytes.size()) + "\t" + update::Sha256Hex(bytes) +
               "\t" + archive_of(path) + line_end;
    }
    return index;
  }
  std::vector<std::string> ArchivesFetched() {
    std::vector<std::string> names;
    for (const SeenRequest& r : server_.Requests()) {
      if (r.path.find(".zip") != std::string::npos) names.push_back(r.path);
    }
    return names;
  }
  Tree intact_;
};

TEST_F(RepairTest, AllFilesIntactFetchesNoArchive) {
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "All 4 files are intact");
  EXPECT_FALSE(s.repairing);
  EXPECT_TRUE(SawStatus("Checking 4 files"));
  EXPECT_TRUE(ArchivesFetched().empty());
}

TEST_F(RepairTest, OneMissingFileIsPutBackFromItsArchive) {
  std::filesystem::remove(game() + "/Data/c.txt");
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "Repaired 1 file");
  EXPECT_TRUE(SawStatus("Downloading repair 1 of 1"));
  EXPECT_EQ(ArchivesFetched(), std::vector<std::string>{"/patch-2.zip"});
  EXPECT_EQ(FirstDifference(Snapshot(game()), intact_), "");
  EXPECT_EQ(update::ReadInstalledVersion(game()), 3);
  EXPECT_FALSE(std::filesystem::exists(Downloads()));
}

// The panel shows "Update complete" and what was downloaded only after an update: a repair in
// the same session must not leave that news standing beside its own outcome.
TEST_F(RepairTest, ARepairAfterAnUpdateIsNoLongerAnUpdate) {
  std::filesystem::remove_all(game());
  WriteRelease(game(), ThreeReleases()[1]);
  NewUpdater();
  ASSERT_TRUE(Run(&Updater::Update).just_updated);
  std::filesystem::remove(game() + "/Data/c.txt");
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "Repaired 1 file");
  EXPECT_FALSE(s.just_updated);
}

// A repair needs room for the archives it downloads and the files it takes from them, with
// 64 MiB to spare: without it nothing is downloaded; space that cannot be read stops nothing.
TEST_F(RepairTest, NotEnoughDiskSpaceDownloadsNothing) {
  std::filesystem::remove(game() + "/Data/c.txt");
  const uint64_t archive = feed_.archives["patch-2.zip"].size;
  const uint64_t file = ThreeReleases()[2].files.at("Data/c.txt").size();
  const uint64_t need = archive + file + (64ull << 20);
  const struct {
    const char* name;
    bool known;
    uint64_t free;
    bool repaired;
  } cases[] = {
      {"one byte short", true, need - 1, false},
      {"just enough", true, need, true},
      {"space unknown", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(game() + "/Data/c.txt");
    sys_.hooks().free_space = [&](const std::string&, uint64_t& bytes) {
      bytes = c.free;
      return c.known;
    };
    NewUpdater();
    const Updater::State s = Run(&Updater::Repair);
    if (c.repaired) {
      EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
    } else {
      EXPECT_EQ(s.phase, Phase::Failed);
      EXPECT_TRUE(s.error.starts_with("Not enough disk space: the repair needs about ")) << s.error;
      EXPECT_TRUE(ArchivesFetched().empty());
    }
  }
}

TEST_F(RepairTest, AChangedByteAndAWrongSizeInTwoArchives) {
  WriteText(game() + "/Data/b.txt", "bravo threE\n");  // same size, found by its digest
  WriteText(game() + "/bin/game", "short\n");          // wrong size, found without hashing
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "Repaired 2 files");
  EXPECT_TRUE(SawStatus("Downloading repair 1 of 2"));
  EXPECT_TRUE(SawStatus("Downloading repair 2 of 2"));
  EXPECT_TRUE(SawStatus("Replacing 2 files"));
  EXPECT_EQ(ArchivesFetched(), (std::vector<std::string>{"/full-1.zip", "/patch-3.zip"}));
  EXPECT_EQ(FirstDifference(Snapshot(game()), intact_), "");
}

TEST_F(RepairTest, APlainFileListWorksLikeACompressedOne) {
  ServeFileList(PlainIndex(
      [](const std::string& path) {
        return path == "Data/b.txt" ? "patch-3.zip" : path == "bin/game" ? "full-1.zip" : "patch-2.zip";
      },
      "\r\n"));
  std::filesystem::remove(game() + "/Data/a.txt");
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
  EXPECT_EQ(FirstDifference(Snapshot(game()), intact_), "");
}

TEST_F(RepairTest, ABrokenCompressedFileListIsDamaged) {
  ServeFileList(std::string("\x1f\x8b\x08\x00garbage", 11));
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "The file list is damaged");
}

TEST_F(RepairTest, AnOlderInstallationMustBeUpdatedFirst) {
  WriteRelease(game(), ThreeReleases()[1]);
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "Update the game first, then repair");
  EXPECT_FALSE(s.repairing);
  EXPECT_TRUE(server_.RequestsOf("/files.txt.gz").empty());
}

TEST_F(RepairTest, AServerWithoutAFileListOffersNoRepairs) {
  FeedOptions options;
  options.files_index = false;
  Publish(ThreeReleases(), options);
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "This server does not offer repairs");
}

TEST_F(RepairTest, AStopWhileCheckingFilesChangesNothing) {
  std::filesystem::remove(game() + "/Data/c.txt");
  const Tree before = Snapshot(game());
  NewUpdater();
  OnState([this](const Updater::State& s) {
    if (s.phase == Phase::Verifying) updater_->Cancel();
  });
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate);
  EXPECT_EQ(s.outcome, "Repair stopped");
  EXPECT_FALSE(s.repairing);
  EXPECT_EQ(FirstDifference(Snapshot(game()), before), "");
  EXPECT_TRUE(ArchivesFetched().empty());
}

TEST_F(RepairTest, AStopWhileDownloadingFailsWithRepairStopped) {
  std::filesystem::remove(game() + "/Data/c.txt");
  server_.Script("/patch-2.zip", {{Fault::kSlow, 0, 8}});
  NewUpdater();
  OnState([this](const Updater::State& s) {
    if (s.phase == Phase::Downloading && s.item == "patch-2.zip" && s.done > 8) {
      updater_->Cancel();
    }
  });
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "Repair stopped");
  EXPECT_FALSE(std::filesystem::exists(game() + "/Data/c.txt"));
  EXPECT_FALSE(std::filesystem::exists(game() + "/.updater/stage"));
}

}  // namespace
// A file list out of step with its archives: it says Data/a.txt comes from full-1.zip, which
// holds an older a.txt. The staged file is checked against the list, so the repair says so and
// counts nothing, instead of "Repaired 1 file" with the file still wrong.
TEST_F(RepairTest, AnArchiveHoldingOtherBytesRepairsNothing) {
  ServeFileList(PlainIndex(
      [](const std::string& path) { return path == "Data/b.txt" ? "patch-3.zip" : "full-1.zip"; },
      "\n"));
  std::filesystem::remove(game() + "/Data/a.txt");
  NewUpdater();
  const Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error,
            "The repair could not be unpacked: Data/a.txt in full-1.zip does not match the file list");
  EXPECT_EQ(s.outcome, "");
  EXPECT_FALSE(std::filesystem::exists(game() + "/Data/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(game() + "/.updater/stage"));
}

}  // namespace testing_support
