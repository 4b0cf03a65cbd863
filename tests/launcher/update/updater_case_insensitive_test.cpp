// The update and the repair on a disk that ignores case and the form of accents, as a Mac's does
// (a FUSE file system, case_insensitive_folder.h), against the scripted server: a release that
// renames files in case and in the form of an accent, a player's copy whose names are spelled
// otherwise than the feed's, and a repair of a file whose name on the disk differs in case.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/update/install/installed_version.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/case_insensitive_folder.h"
#include "tests/support/game_tree.h"

namespace testing_support {
namespace {

using update::Updater;

const std::string kComposed = "Sounds/caf\xC3\xA9.ogg";     // "é" as U+00E9
const std::string kDecomposed = "Sounds/cafe\xCC\x81.ogg";  // "e" and U+0301

// Version 2 renames a map in case and a sound from a composed accent to a decomposed one, both
// with new bytes, and deletes a file; version 3 changes the renamed map again.
std::vector<Release> RenamingReleases() {
  Release v1{1,
             {{"Data/map.dat", "map one\n"}, {"Data/old.txt", "old\n"}, {kComposed, "sound one\n"},
              {"bin/game", "game\n"}},
             "",
             {}};
  Release v2 = v1;
  v2.version = 2;
  v2.files.erase("Data/map.dat");
  v2.files["Data/Map.dat"] = "map two\n";
  v2.files.erase(kComposed);
  v2.files[kDecomposed] = "sound two\n";
  v2.files.erase("Data/old.txt");
  Release v3 = v2;
  v3.version = 3;
  v3.files["Data/Map.dat"] = "map three\n";
  return {v1, v2, v3};
}

class CaseInsensitiveUpdaterTest : public UpdaterTest {
 protected:
  void SetUp() override {
    if (!disk_.missing().empty()) GTEST_SKIP() << disk_.missing();
    ASSERT_TRUE(disk_.error().empty()) << disk_.error();
    UpdaterTest::SetUp();
  }
  std::string game() const override { return disk_ / "game"; }

  CaseInsensitiveFolder disk_;
};

TEST_F(CaseInsensitiveUpdaterTest, RenamesInCaseAndAccentsGiveTheNewNamesOnce) {
  const std::vector<Release> releases = RenamingReleases();
  Publish(releases);
  WriteRelease(game(), releases[0]);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "Updated to version 3");
  EXPECT_EQ(FirstDifference(Snapshot(game()), ReleaseTree(releases[2])), "");
}

// The player's copy spells names otherwise than the feed ("DATA/MAP.DAT"): the deletion of one
// finds it, and the renamed one is replaced once, taking the feed's spelling (its folder, emptied
// on the way, is made again in the feed's spelling too); an unchanged one stays as it is.
TEST_F(CaseInsensitiveUpdaterTest, APlayersOtherSpellingsAreDeletedAndReplacedNotDoubled) {
  const std::vector<Release> releases = RenamingReleases();
  Publish(releases);
  const auto respell = [](Release& release, const std::string& from, const std::string& to) {
    release.files[to] = release.files[from];
    release.files.erase(from);
  };
  Release mine = releases[0];
  respell(mine, "Data/map.dat", "DATA/MAP.DAT");
  respell(mine, "Data/old.txt", "DATA/OLD.TXT");
  respell(mine, "bin/game", "BIN/GAME");
  WriteRelease(game(), mine);
  NewUpdater();
  const Updater::State s = Run(&Updater::Update);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  Release want = releases[2];
  respell(want, "bin/game", "BIN/GAME");
  EXPECT_EQ(FirstDifference(Snapshot(game()), ReleaseTree(want)), "");
}

// The file list names "Data/Map.dat"; the disk holds "data/map.dat". An intact one is intact
// (the game finds it as the disk does); a damaged one is put back once, under the list's name.
TEST_F(CaseInsensitiveUpdaterTest, ARepairFindsAFileSpelledOtherwiseAndReplacesItOnce) {
  const std::vector<Release> releases = RenamingReleases();
  Publish(releases);
  WriteRelease(game(), releases[2]);
  std::filesystem::rename(game() + "/Data", game() + "/data");
  std::filesystem::rename(game() + "/data/Map.dat", game() + "/data/map.dat");
  NewUpdater();
  Updater::State s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "All 3 files are intact");

  WriteText(game() + "/data/map.dat", "damaged\n");
  NewUpdater();
  s = Run(&Updater::Repair);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.outcome, "Repaired 1 file");
  Release want = releases[2];
  want.files["data/Map.dat"] = want.files["Data/Map.dat"];  // the folder keeps its spelling
  want.files.erase("Data/Map.dat");
  EXPECT_EQ(FirstDifference(Snapshot(game()), ReleaseTree(want)), "");
  EXPECT_EQ(update::ReadInstalledVersion(game()), 3);
}

}  // namespace
}  // namespace testing_support
