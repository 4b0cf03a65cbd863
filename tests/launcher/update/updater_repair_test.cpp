// The repair job against the scripted server: which files it finds broken, which archives it
// fetches, what it says, and a stop while it checks files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#include "launcher/update/format.h"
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
      EXPECT_EQ(s.error, "Not enough disk space: the repair needs about " +
                             update::FormatBytes(need) + " free");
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

namespace {

// Bytes that do not compress, the same on every run.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// The repair of a large archive fetches its tail (the end records and the directory) and then
// only the entries of the broken files, by range; whatever goes wrong with the ranges, the whole
// archive is fetched instead and the repair still ends right.
class RangedRepairTest : public UpdaterTest {
 protected:
  static Release Game() {
    Release v1{1, {{"Data/a.bin", Noise(20000, 1)}, {"Data/z.txt", "zulu\n"}}, "", {}};
    for (uint32_t i = 0; i < 4; ++i) {
      v1.files["Data/pack" + std::to_string(i) + ".bin"] = Noise(150000, 10 + i);
    }
    return v1;
  }
  // Game() with a script that must stay executable.
  static Release GameWithScript() {
    Release v1 = Game();
    v1.files["bin/run.sh"] = "#!/bin/sh\necho run\n";
    v1.executables = {"bin/run.sh"};
    return v1;
  }
  // A fresh game folder holding `release`; what it holds, intact.
  Tree Install(const Release& release) {
    std::filesystem::remove_all(game());
    WriteRelease(game(), release);
    return Snapshot(game());
  }
  // The archive as served, with the central directory giving `name` the Unix mode `mode`.
  static std::string WithMode(std::string archive, const std::string& name, uint32_t mode) {
    for (size_t k = 0;; ++k) {
      const size_t header = CentralHeaderAt(archive, k);
      const size_t length = GetLe32(archive, header + 28) & 0xFFFF;
      if (archive.compare(header + 46, length, name) != 0) continue;
      PutLe32(archive, header + 38, (mode << 16) | (GetLe32(archive, header + 38) & 0xFFFF));
      return archive;
    }
  }
  // The archive's first answer holds `lie`; every later one the published archive.
  void LieOnce(const std::string& lie) {
    server_.Put("/full-1.zip", lie);
    server_.PutAfterNext("/full-1.zip", ReadBytes(feed_dir() + "/full-1.zip"));
  }
  static void DropExecuteBit(const std::string& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  }
  // A repair that takes ranges of archives of any size.
  Updater::State RepairWithRanges() {
    update::Config config = MakeConfig();
    config.ranges_from = 0;
    NewUpdater(config);
    return Run(&Updater::Repair);
  }
  // The archive's requests from the `from`th on: [first, last] of each, or {0, 0} for the whole
  // file (no range).
  std::vector<std::pair<uint64_t, uint64_t>> Asked(size_t from) {
    std::vector<std::pair<uint64_t, uint64_t>> asked;
    const std::vector<SeenRequest> seen = server_.RequestsOf("/full-1.zip");
    for (size_t i = from; i < seen.size(); ++i) {
      unsigned long long first = 0, last = 0;
      if (std::sscanf(seen[i].range.c_str(), "bytes=%llu-%llu", &first, &last) != 2) {
        first = last = 0;
      }
      asked.emplace_back(first, last);
    }
    return asked;
  }
};

TEST_F(RangedRepairTest, FetchesOnlyTheBrokenEntriesOrTheWholeArchive) {
  using testing_support::Reply;
  struct Case {
    const char* what;
    bool zip64;
    std::vector<Reply> script;  // for the archive's requests in order
    bool whole;                 // the whole archive was fetched in the end
  };
  const Case cases[] = {
      {"ranges", false, {}, false},
      {"ranges of a zip64 archive", true, {}, false},
      {"the tail answered with the whole archive", false, {{Fault::kIgnoreRange}}, true},
      {"the entry answered with the whole archive", false, {{}, {Fault::kIgnoreRange}}, true},
      {"the entry answered with other bytes", false, {{}, {Fault::kCorrupt}}, true},
      {"the entry cut after 1000 bytes and resumed", false, {{}, {Fault::kDrop, 0, 1000}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FeedOptions options;
    options.zip64 = c.zip64;
    Publish({Game()}, options);
    std::filesystem::remove_all(game());
    WriteRelease(game(), Game());
    const Tree intact = Snapshot(game());
    WriteText(game() + "/Data/a.bin", "damaged");
    std::filesystem::remove(game() + "/Data/z.txt");
    const size_t before = server_.RequestsOf("/full-1.zip").size();
    server_.Script("/full-1.zip", c.script);
    const Updater::State s = RepairWithRanges();
    EXPECT_EQ(s.outcome, "Repaired 2 files") << s.error;
    EXPECT_EQ(FirstDifference(Snapshot(game()), intact), "");
    EXPECT_FALSE(std::filesystem::exists(Downloads()));
    const auto asked = Asked(before);
    ASSERT_GE(asked.size(), 2u);
    const uint64_t size = feed_.archives["full-1.zip"].size;
    const std::pair<uint64_t, uint64_t> whole_file{0, 0};
    EXPECT_EQ(asked.back() == whole_file, c.whole);
    if (c.whole) continue;
    // The tail first: the end records and the directory, in one request at the archive's end.
    EXPECT_EQ(asked[0].second, size - 1);
    EXPECT_LT(size - asked[0].first, 70000u);
    // Then a.bin's entry from its local header at the start (z.txt came with the tail), once
    // more from where a cut ended it.
    EXPECT_EQ(asked[1].first, 0u);
    EXPECT_LT(asked[1].second, 21000u);
    EXPECT_EQ(asked.size(), c.script.size() == 2 ? 3u : 2u);
    if (asked.size() == 3) {
      EXPECT_EQ(asked[2], std::make_pair(uint64_t{1000}, asked[1].second));
    }
  }
}

// Files whose entries came with the tail need no request more.
TEST_F(RangedRepairTest, AFileWithinTheTailNeedsOnlyTheTail) {
  Publish({Game()});
  WriteRelease(game(), Game());
  const Tree intact = Snapshot(game());
  std::filesystem::remove(game() + "/Data/z.txt");
  const Updater::State s = RepairWithRanges();
  EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
  EXPECT_EQ(FirstDifference(Snapshot(game()), intact), "");
  const auto asked = Asked(0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, feed_.archives["full-1.zip"].size - 1);
}

// The directory a ranged repair reads is covered by no digest: one that gives an entry another
// size than the signed file list (so it could unpack to far more) is not used; the whole
// archive is fetched instead, and here, served with that lie in it, fails its digest.
TEST_F(RangedRepairTest, ADirectoryThatDisagreesWithTheFileListIsNotUsed) {
  Publish({Game()});
  WriteRelease(game(), Game());
  std::string archive = ReadBytes(feed_dir() + "/full-1.zip");
  const size_t header = CentralHeaderAt(archive, 0);
  ASSERT_EQ(archive.substr(header + 46, 10), "Data/a.bin");
  PutLe32(archive, header + 24, 1u << 30);  // a.bin would unpack to 1 GiB
  server_.Put("/full-1.zip", archive);
  WriteText(game() + "/Data/a.bin", "damaged");
  const Updater::State s = RepairWithRanges();
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_NE(s.error.find("damaged"), std::string::npos) << s.error;
  EXPECT_EQ(ReadText(game() + "/Data/a.bin"), "damaged");
  const auto asked = Asked(0);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[1], std::make_pair(uint64_t{0}, uint64_t{0}));  // the tail, then the whole
}

// The directory a ranged repair reads is covered by no digest, its modes no more than its
// sizes: a mirror that flips an execute bit there must not decide the mode of a file put back.
// The signed file list gives the bit; a directory that says otherwise sends the repair to the
// whole archive (here the published one: the lie is in the first answer alone).
TEST_F(RangedRepairTest, AnExecuteBitTheDirectoryFlipsIsNotTrusted) {
  struct Case {
    const char* what;
    std::string path;  // the broken file
    bool missing;      // else its bytes are damaged and its execute bit dropped
    uint32_t lie;      // the mode the first answer's directory gives it; 0: the true one
    bool whole;        // the whole archive is fetched in the end
  };
  const Case cases[] = {
      {"a missing script said to be no program", "bin/run.sh", true, 0100644, true},
      {"a missing data file said to be a program", "Data/z.txt", true, 0100755, true},
      {"a damaged script, its bit lost, said to be no program", "bin/run.sh", false, 0100644,
       true},
      {"a missing script, the directory true", "bin/run.sh", true, 0, false},
      {"a damaged script, its bit lost, the directory true", "bin/run.sh", false, 0, false},
  };
  Publish({GameWithScript()});
  const std::string archive = ReadBytes(feed_dir() + "/full-1.zip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tree intact = Install(GameWithScript());
    const std::string path = game() + "/" + c.path;
    if (c.missing) {
      std::filesystem::remove(path);
    } else {
      WriteText(path, "damaged");
      DropExecuteBit(path);
    }
    LieOnce(c.lie != 0 ? WithMode(archive, c.path, c.lie) : archive);
    const size_t before = server_.RequestsOf("/full-1.zip").size();
    const Updater::State s = RepairWithRanges();
    EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
    EXPECT_EQ(FirstDifference(Snapshot(game()), intact), "");
    const auto asked = Asked(before);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back() == std::make_pair(uint64_t{0}, uint64_t{0}), c.whole);
  }
}

// A file list from before the execute bit gives none: a damaged file still installed vouches for
// its own, but a missing file has no witness, so its archive is fetched whole.
TEST_F(RangedRepairTest, AnOlderFileListFetchesAMissingFileWhole) {
  struct Case {
    const char* what;
    bool missing;  // else damaged, its bit kept
    bool whole;
  };
  FeedOptions options;
  options.index_modes = false;
  Publish({GameWithScript()}, options);
  for (const Case& c : {Case{"a missing script", true, true}, Case{"a damaged script", false, false}}) {
    SCOPED_TRACE(c.what);
    const Tree intact = Install(GameWithScript());
    if (c.missing) std::filesystem::remove(game() + "/bin/run.sh");
    else WriteText(game() + "/bin/run.sh", "damaged");
    const size_t before = server_.RequestsOf("/full-1.zip").size();
    const Updater::State s = RepairWithRanges();
    EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
    EXPECT_EQ(FirstDifference(Snapshot(game()), intact), "");
    const auto asked = Asked(before);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back() == std::make_pair(uint64_t{0}, uint64_t{0}), c.whole);
  }
}

// A game copied through a drive that drops modes has every byte right and still cannot start.
// With the file list's execute bit the repair finds such a file and puts its mode back; a list
// from before the bit cannot tell. A bit more than the list gives is no damage: a drive mounted
// with every file executable shows it on every file, and no repair could take it away.
TEST_F(RangedRepairTest, AFileThatLostItsExecuteBitIsRepairedWhenTheListGivesIt) {
  struct Case {
    bool index_modes;
    const char* path;
    bool executable;  // what the file is made before the repair
    const char* outcome;
  };
  const Case cases[] = {
      {true, "bin/run.sh", false, "Repaired 1 file"},
      {false, "bin/run.sh", false, "All 7 files are intact"},
      {true, "Data/z.txt", true, "All 7 files are intact"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.index_modes ? "" : ", an older list"));
    FeedOptions options;
    options.index_modes = c.index_modes;
    Publish({GameWithScript()}, options);
    const Tree intact = Install(GameWithScript());
    const std::string path = game() + "/" + c.path;
    DropExecuteBit(path);
    if (c.executable) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
    }
    const Tree changed = Snapshot(game());
    const Updater::State s = RepairWithRanges();
    EXPECT_EQ(s.outcome, c.outcome) << s.error;
    const bool repaired = std::string(c.outcome) == "Repaired 1 file";
    EXPECT_EQ(FirstDifference(Snapshot(game()), repaired ? intact : changed), "");
  }
}

// A zip64 end record is checked by no digest either: one that places a directory of two
// entries far larger than two could ever fill (under half the archive, so it looked worth
// fetching) is not fetched; the whole archive is, at once.
TEST_F(RangedRepairTest, ADirectoryLargerThanItsEntriesCanFillIsNotFetched) {
  const Release big{1, {{"Data/a.bin", Noise(20000, 1)}, {"Data/big.bin", Noise(2500000, 2)}}, "", {}};
  FeedOptions options;
  options.zip64 = true;
  Publish({big}, options);
  const Tree intact = Install(big);
  WriteText(game() + "/Data/a.bin", "damaged");
  std::string lie = ReadBytes(feed_dir() + "/full-1.zip");
  const size_t record = lie.find("PK\x06\x06");
  ASSERT_NE(record, std::string::npos);
  const uint64_t size = lie.size(), claimed = 1200000;
  ASSERT_LT(claimed, size / 2);
  const uint64_t end = GetLe32(lie, record + 48) + GetLe32(lie, record + 40);
  PutLe32(lie, record + 40, static_cast<uint32_t>(claimed));
  PutLe32(lie, record + 48, static_cast<uint32_t>(end - claimed));
  LieOnce(lie);
  const Updater::State s = RepairWithRanges();
  EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
  EXPECT_EQ(FirstDifference(Snapshot(game()), intact), "");
  const uint64_t tail = 22 + 65535 + 20 + 56;
  EXPECT_EQ(Asked(0), (std::vector<std::pair<uint64_t, uint64_t>>{{size - tail, size - 1}, {0, 0}}));
}

// While the tail and then the entry's range come, the progress counts their bytes: those read to
// plan, then those of the ranges, of all that the repair fetches (never "0 B of 0 B").
TEST_F(RangedRepairTest, TheProgressCountsTheRangesBytes) {
  Publish({Game()});
  Install(Game());
  WriteText(game() + "/Data/a.bin", "damaged");
  std::vector<std::pair<uint64_t, uint64_t>> shown;  // done and total while downloading
  OnState([&](const Updater::State& s) {
    if (s.phase == Phase::Downloading && s.item == "full-1.zip") {
      shown.emplace_back(s.done, s.total);
    }
  });
  const Updater::State s = RepairWithRanges();
  EXPECT_EQ(s.outcome, "Repaired 1 file") << s.error;
  const auto asked = Asked(0);
  ASSERT_EQ(asked.size(), 2u);  // the tail, then a.bin's entry
  const uint64_t tail = asked[0].second - asked[0].first + 1;
  const uint64_t all = tail + asked[1].second - asked[1].first + 1;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), std::make_pair(uint64_t{0}, tail));
  EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(tail, tail)), shown.end());
  EXPECT_EQ(shown.back(), std::make_pair(all, all));
  for (const auto& [done, total] : shown) {
    EXPECT_GT(total, 0u);
    EXPECT_LE(done, total);
  }
}

}  // namespace

}  // namespace testing_support
