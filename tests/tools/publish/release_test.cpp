// Releases of three versions read back through the launcher's own reader, plan, transaction
// and file index: what players get from every version, what a repair finds, and that bad input
// leaves the feed as it was.
#include "tools/publish/release.h"

#include <gtest/gtest.h>

#include "launcher/update/feed/file_index.h"
#include "launcher/update/feed/sha256.h"
#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/zip/zip_reader.h"
#include "tests/support/game_tree.h"
#include "tests/tools/publish/publish_support.h"
#include "tools/publish/verify.h"

namespace {

using namespace testing_support;

// Version 1; version 2 changes a file, adds one, deletes one and adds an executable; version 3
// adds a nested new folder, changes the executable, deletes a file, and makes a file executable
// without changing its bytes.
void WriteVersion(const GameSource& game, int version) {
  // Each step edits the tree that the one before left behind, so the versions must be written in
  // order, from 1, into the same folder.
  if (version == 1) {
    game.Put("bin/game", "#!/bin/sh\necho game 1\n", true);
    game.Put("Data/a.txt", "alpha\n");
    game.Put("Data/b.txt", "beta\n");
    game.Put("readme.txt", "read me\n");
  } else if (version == 2) {
    game.Put("Data/a.txt", "alpha, second edition\n");
    game.Put("Data/c.txt", "gamma\n");
    game.Remove("Data/b.txt");
    game.Put("tools/run.sh", "#!/bin/sh\nexit 0\n", true);
  } else {
    game.Put("Maps/North/Deep/cave.map", std::string(70000, 'c'));
    game.Put("bin/game", "#!/bin/sh\necho game 3\n", true);
    game.Remove("readme.txt");
    // The text is the same as in version 2; only the execute bit differs, which must still count
    // as a change.
    game.Put("Data/c.txt", "gamma\n", true);
  }
}

// Takes the tree by value and returns the reduced copy. It serves to drop VERSION, which a commit
// writes into the player's folder and the published game does not have.
Tree Without(Tree tree, const std::string& path) {
  tree.erase(path);
  return tree;
}

class ReleaseTest : public ::testing::Test {
 protected:
  ReleaseTest() : key_(dir_.path()), game_(dir_ / "game") {}

  // Releases versions 1 to `last`, keeping a copy of the feed and of the game after each.
  void ReleaseUpTo(int last, bool full_at_last = false) {
    // Must start from an empty feed, since version 1 comes first. A failed ASSERT leaves only this
    // helper, not the test that called it. Each copy of the feed goes to a folder that does not
    // exist yet.
    for (int version = 1; version <= last; ++version) {
      WriteVersion(game_, version);
      publish::ReleaseOptions options = Options(Feed(), game_.path(), key_.secret, version);
      // Asks for a full archive at the last version only; the earlier releases take the default.
      options.full = full_at_last && version == last;
      std::string error;
      ASSERT_TRUE(Publish(options, error)) << "version " << version << ": " << error;
      // The game folder is edited in place by the next version, so its state has to be kept now to
      // compare installs with later.
      sources_[version] = Snapshot(game_.path());
      std::filesystem::copy(Feed(), FeedAt(version), std::filesystem::copy_options::recursive);
    }
  }
  std::string Feed() const { return dir_ / "feed"; }
  std::string FeedAt(int version) const { return dir_ / ("feed-" + std::to_string(version)); }

  // The temporary folder is declared first because the key and the game are created inside it.
  TempDir dir_;
  TestKey key_;
  GameSource game_;
  std::map<int, Tree> sources_;
};

// Starts from nothing and from each earlier version, and expects the same tree every time. From 0
// the plan is full-1.zip, patch-2.zip and patch-3.zip; from 2 it is patch-3.zip alone.
TEST_F(ReleaseTest, ThreeVersionsVerifyAndInstallFromEveryEarlierVersion) {
  ReleaseUpTo(3);
  const publish::VerifyResult verdict = publish::VerifyFeed({Feed(), key_.public_bytes, ""});
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(verdict.problems.empty()) << verdict.problems.front();
  for (const int from : {0, 1, 2}) {
    SCOPED_TRACE("from version " + std::to_string(from));
    const std::string player = dir_ / ("player-" + std::to_string(from));
    std::filesystem::create_directories(player);
    std::string error;
    // A player who installed `from` from the feed of that time, updating now.
    if (from > 0) {
      // Uses the copy of the feed made right after that release. The final feed would take the
      // player straight to version 3 and leave no update to test.
      ASSERT_TRUE(InstallFromFeed(FeedAt(from), player, 0, error)) << error;
    }
    ASSERT_TRUE(InstallFromFeed(Feed(), player, from, error)) << error;
    EXPECT_EQ(update::ReadInstalledVersion(player), 3);
    // FirstDifference gives an empty text for equal trees, so a failure prints the first path that
    // is wrong.
    EXPECT_EQ(FirstDifference(Without(Snapshot(player), "VERSION"), sources_[3]), "");
  }
}

TEST_F(ReleaseTest, PlansFromEveryVersionReachTheLatest) {
  ReleaseUpTo(3);
  const update::Manifest list = ReadList(Feed());
  // The index is the installed version: entry 0 is a new player, who needs the full archive before
  // the patches.
  const std::vector<std::vector<std::string>> expected = {
      {"full-1.zip", "patch-2.zip", "patch-3.zip"}, {"patch-2.zip", "patch-3.zip"}, {"patch-3.zip"}};
  for (int from = 0; from <= 2; ++from) {
    update::Plan plan;
    std::string error;
    ASSERT_TRUE(update::MakePlan(list, from, update::Platform(), plan, error)) << error;
    std::vector<std::string> files;
    for (const update::Archive& archive : plan.archives) files.push_back(archive.file);
    EXPECT_EQ(files, expected[from]) << "from " << from;
    EXPECT_EQ(plan.to, 3);
  }
}

TEST_F(ReleaseTest, ListKeepsEveryPatchWithItsFieldsFilled) {
  ReleaseUpTo(3);
  const update::Manifest list = ReadList(Feed());
  EXPECT_EQ(list.latest, 3);
  EXPECT_EQ(list.issued, 1003);
  EXPECT_EQ(list.min_launcher, 1);
  ASSERT_EQ(list.patches.size(), 3u);
  for (int version = 1; version <= 3; ++version) {
    // Relies on the list being ordered from version 1 without gaps, which puts version 1 at index
    // 0.
    const update::Patch& patch = list.patches[version - 1];
    EXPECT_EQ(patch.version, version);
    EXPECT_EQ(patch.label, "Version " + std::to_string(version));
    EXPECT_EQ(patch.note, "Note of version " + std::to_string(version));
    EXPECT_EQ(patch.date, "2026-01-0" + std::to_string(version));
    ASSERT_EQ(patch.archives.size(), 1u);
    const update::Archive& archive = patch.archives[0];
    const std::string path = Feed() + "/" + archive.file;
    // Size and hash are taken from the archive on disk, so the list must describe the finished
    // file and not an estimate made before it was written.
    EXPECT_EQ(archive.size, std::filesystem::file_size(path)) << archive.file;
    EXPECT_EQ(archive.sha256, update::Sha256File(path)) << archive.file;
    EXPECT_EQ(archive.platform, "all");
  }
  // Version 2 ships a.txt (22 bytes), c.txt (6) and run.sh (17); version 3 ships four files.
  EXPECT_EQ(list.patches[1].archives[0].files, 3u);
  // 22 + 6 + 17 = 45. The patch also carries .update/deleted.txt with the 11 bytes of
  // "Data/b.txt\n", which count neither here nor among the 3 files.
  EXPECT_EQ(list.patches[1].archives[0].unpacked, 45u);
  EXPECT_EQ(list.patches[2].archives[0].files, 3u);
  // No release asked for a full archive, so the full install is still that of version 1, although
  // the latest version is 3.
  EXPECT_EQ(list.full_base, 1);
  ASSERT_EQ(list.full_archives.size(), 1u);
  EXPECT_EQ(list.full_archives[0].file, "full-1.zip");
  EXPECT_EQ(list.full_archives[0].files, 4u);
  EXPECT_EQ(list.files_index.file, "files-3.tsv.gz");
  EXPECT_EQ(list.files_index.sha256, update::Sha256File(Feed() + "/files-3.tsv.gz"));
}

// Keeps the order of the archive, so the comparisons below also fix the order of the entries: by
// bytes, with capitals before small letters, which puts Data/b.txt before bin/game.
std::vector<std::string> EntryNames(const std::string& archive) {
  update::ZipReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(archive, error)) << error;
  std::vector<std::string> names;
  for (const update::ZipEntry& entry : reader.entries()) {
    names.push_back(entry.name + (entry.IsExecutable() ? " (x)" : ""));
  }
  return names;
}

// Gives an empty text when the entry is missing and records the failure with EXPECT, since the
// ASSERT macros cannot be used in a function that returns a value.
std::string EntryText(const std::string& archive, const std::string& name) {
  update::ZipReader reader;
  std::string error, text;
  EXPECT_TRUE(reader.Open(archive, error)) << error;
  const update::ZipEntry* entry = reader.Find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (entry) {
    EXPECT_TRUE(reader.Read(*entry, text, error)) << error;
  }
  return text;
}

// The first release has no earlier version to delete from, so full-1.zip carries no list of
// deletions, unlike the two patches.
TEST_F(ReleaseTest, PatchesHoldNewAndChangedFilesAndListRemovedOnes) {
  ReleaseUpTo(3);
  EXPECT_EQ(EntryNames(Feed() + "/full-1.zip"),
            (std::vector<std::string>{"Data/a.txt", "Data/b.txt", "bin/game (x)", "readme.txt"}));
  EXPECT_EQ(EntryNames(Feed() + "/patch-2.zip"),
            (std::vector<std::string>{".update/deleted.txt", "Data/a.txt", "Data/c.txt",
                                      "tools/run.sh (x)"}));
  // The list has one path per line, each ended by a newline.
  EXPECT_EQ(EntryText(Feed() + "/patch-2.zip", ".update/deleted.txt"), "Data/b.txt\n");
  // c.txt only became executable: its bytes travel again, since the launcher takes the mode
  // from the archive.
  EXPECT_EQ(EntryNames(Feed() + "/patch-3.zip"),
            (std::vector<std::string>{".update/deleted.txt", "Data/c.txt (x)",
                                      "Maps/North/Deep/cave.map", "bin/game (x)"}));
  EXPECT_EQ(EntryText(Feed() + "/patch-3.zip", ".update/deleted.txt"), "readme.txt\n");
}

TEST_F(ReleaseTest, FileIndexLeadsARepairToTheArchivesHoldingTheCurrentBytes) {
  ReleaseUpTo(3);
  const update::Manifest list = ReadList(Feed());
  std::vector<update::FileIndexEntry> entries;
  std::string error;
  ASSERT_TRUE(update::ReadFileIndex(ReadText(Feed() + "/" + list.files_index.file),
                                    update::OfferedArchives(list, update::Platform()), entries,
                                    error))
      << error;
  std::string described;
  // Turns the entries into one text, so that a single comparison covers the paths, their order,
  // the archive and the mode. A mode that is neither executable nor plain shows as unsaid, and
  // none is expected.
  for (const auto& entry : entries) {
    const bool x = entry.mode == update::FileIndexEntry::Mode::kExecutable;
    const bool plain = entry.mode == update::FileIndexEntry::Mode::kPlain;
    described += entry.path + " " + entry.archive + (x ? " (x)" : plain ? "" : " (unsaid)") + "\n";
  }
  // Each line signs the execute bit, also of a file an earlier version shipped (tools/run.sh).
  EXPECT_EQ(described,
            "Data/a.txt patch-2.zip\nData/c.txt patch-3.zip (x)\nMaps/North/Deep/cave.map "
            "patch-3.zip\nbin/game patch-3.zip (x)\ntools/run.sh patch-2.zip (x)\n");

  // A player's copy with damaged files, repaired as the repair job does it.
  const std::string player = dir_ / "player";
  ASSERT_TRUE(InstallFromFeed(Feed(), player, 0, error)) << error;
  WriteText(player + "/Data/a.txt", "alpha, damaged\n");
  std::filesystem::remove(player + "/bin/game");
  // Groups the broken paths by the archive that holds their current bytes, so each archive has to
  // be staged once only. Here patch-2.zip gets Data/a.txt and patch-3.zip gets bin/game, which
  // makes the 2 groups expected below.
  std::map<std::string, std::vector<std::string>> broken;
  for (const auto& entry : entries) {
    // A deleted file counts as broken too, because no hash of it can match the index.
    if (update::Sha256File(player + "/" + entry.path) != entry.sha256) {
      broken[entry.archive].push_back(entry.path);
    }
  }
  EXPECT_EQ(broken.size(), 2u);
  update::Transaction repair(player);
  for (const auto& [archive, paths] : broken) {
    // Takes just the named paths out of the archive. All groups are staged before the one commit,
    // so the repair is applied as a whole.
    ASSERT_TRUE(repair.StageOnly(Feed() + "/" + archive, paths, error)) << error;
  }
  ASSERT_TRUE(repair.Commit(-1, error)) << error;
  EXPECT_EQ(FirstDifference(Without(Snapshot(player), "VERSION"), sources_[3]), "");
}

TEST_F(ReleaseTest, TheSameInputGivesTheSameBytes) {
  // The full archive at version 3 is included, so the comparison covers both kinds of archive as
  // well as the index, the list and the signature. Ed25519 gives the same signature for the same
  // key and message, so even that file must be equal.
  ReleaseUpTo(3, true);
  const auto first = FolderBytes(Feed());
  // A second publisher with the same key, the same game trees (written later, with other
  // times) and the same options.
  TempDir again;
  GameSource game(again / "game");
  for (int version = 1; version <= 3; ++version) {
    WriteVersion(game, version);
    publish::ReleaseOptions options = Options(again / "feed", game.path(), key_.secret, version);
    // Has to match the options of the first publisher, or the second feed would lack full-3.zip.
    options.full = version == 3;
    std::string error;
    ASSERT_TRUE(Publish(options, error)) << error;
  }
  const auto second = FolderBytes(again / "feed");
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    // With equal counts, finding each name of the first feed in the second proves that the sets
    // are the same. The comparison sits inside EXPECT_TRUE so that a failure prints the name and
    // not the bytes of an archive.
    EXPECT_TRUE(second.count(name) && second.at(name) == bytes) << name << " differs";
  }
}

TEST_F(ReleaseTest, AFullInstallDeletesWhatEarlierVersionsLeftBehind) {
  ReleaseUpTo(3, true);
  // The deletions add up over all versions: Data/b.txt went in version 2 and readme.txt in version
  // 3. A player at version 1 still has both, and a list with only the last step would leave
  // Data/b.txt behind.
  EXPECT_EQ(EntryText(Feed() + "/full-3.zip", ".update/deleted.txt"),
            "Data/b.txt\nreadme.txt\n");
  // A player at version 1 who takes the full install (the launcher's full route).
  const std::string player = dir_ / "player";
  std::string error;
  ASSERT_TRUE(InstallFromFeed(FeedAt(1), player, 0, error)) << error;
  update::Transaction full(player);
  // Staged directly and not through a plan, so the full archive is sure to be the one installed
  // over version 1.
  ASSERT_TRUE(full.Stage(Feed() + "/full-3.zip", error)) << error;
  ASSERT_TRUE(full.Commit(3, error)) << error;
  EXPECT_EQ(FirstDifference(Without(Snapshot(player), "VERSION"), sources_[3]), "");
  const update::Manifest list = ReadList(Feed());
  EXPECT_EQ(list.full_base, 3);
  EXPECT_EQ(list.patches[0].archives[0].file, "full-1.zip");  // version 1's step stays
}

TEST_F(ReleaseTest, AVersionWithoutChangesIsAStepWithoutArchives) {
  ReleaseUpTo(1);
  std::string error;
  // The game folder is still that of version 1, so there is nothing to ship, yet the release must
  // succeed and raise the version.
  ASSERT_TRUE(Publish(Options(Feed(), game_.path(), key_.secret, 2), error)) << error;
  const update::Manifest list = ReadList(Feed());
  ASSERT_EQ(list.patches.size(), 2u);
  EXPECT_TRUE(list.patches[1].archives.empty());
  update::Plan plan;
  ASSERT_TRUE(update::MakePlan(list, 1, update::Platform(), plan, error)) << error;
  // The plan still names version 2 as a step, so a player can move on to it without a download.
  EXPECT_EQ(plan.versions, std::vector<int32_t>{2});
  EXPECT_TRUE(plan.archives.empty());
  EXPECT_TRUE(publish::VerifyFeed({Feed(), key_.public_bytes, ""}).problems.empty());
}

TEST_F(ReleaseTest, TheLaunchersOwnFilesAreLeftOut) {
  WriteVersion(game_, 1);
  // Both files are put into an otherwise normal version 1. They must be reported and left out
  // without making the release fail.
  game_.Put("VERSION", "7\n");
  game_.Put("launcher.ini", "language=de\n");
  std::vector<std::string> report;
  std::string error;
  ASSERT_TRUE(publish::Release(Options(Feed(), game_.path(), key_.secret, 1), report, error))
      << error;
  EXPECT_EQ(report[0], "left out VERSION: the launcher writes it itself");
  EXPECT_EQ(report[1], "left out launcher.ini: the launcher writes it itself");
  // Four entries are the four files of version 1, so neither of the two extra files was packed.
  EXPECT_EQ(EntryNames(Feed() + "/full-1.zip").size(), 4u);
}

TEST_F(ReleaseTest, AFailedLastStepLeavesTheListAndItsSignatureAsTheyWere) {
  ReleaseUpTo(2);
  const std::string list = ReadText(Feed() + "/latest.json");
  const std::string signature = ReadText(Feed() + "/latest.json.sig");
  WriteVersion(game_, 3);
  // The hook returns an error number to make a call fail, or 0 to let it go ahead. Only the rename
  // of latest.json fails: the path of latest.json.sig has a different ending, so it does not
  // match.
  update::ScopedSystemCalls sys({.disk = [](update::DiskCall call, const std::string& path) {
    return call == update::DiskCall::kRename && path.ends_with("/latest.json") ? EIO : 0;
  }});
  std::string error;
  const bool released = Publish(Options(Feed(), game_.path(), key_.secret, 3), error);
  EXPECT_FALSE(released);
  EXPECT_EQ(error, "cannot move latest.json into " + Feed() + ": Input/output error");
  // The list and its signature must stay a matching pair. An old list beside a new signature would
  // fail the launcher's check.
  EXPECT_EQ(ReadText(Feed() + "/latest.json"), list);
  EXPECT_EQ(ReadText(Feed() + "/latest.json.sig"), signature);
  EXPECT_FALSE(std::filesystem::exists(Feed() + "/.publish-tmp"));
  // Lifts the failure and repeats the same release, to show that nothing the failed run left in
  // the feed blocks another attempt.
  sys.hooks().disk = nullptr;
  ASSERT_TRUE(Publish(Options(Feed(), game_.path(), key_.secret, 3), error)) << error;
  EXPECT_TRUE(publish::VerifyFeed({Feed(), key_.public_bytes, ""}).problems.empty());
}

TEST_F(ReleaseTest, AFeedForOnePlatformKeepsItsWordAndIsVerifiedForIt) {
  WriteVersion(game_, 1);
  publish::ReleaseOptions options = Options(Feed(), game_.path(), key_.secret, 1);
  options.platform = "linux";
  std::string error;
  ASSERT_TRUE(Publish(options, error)) << error;
  WriteVersion(game_, 2);
  // These options name no platform, so the word linux in the new patch can come only from the feed
  // itself.
  ASSERT_TRUE(Publish(Options(Feed(), game_.path(), key_.secret, 2), error)) << error;
  EXPECT_EQ(ReadList(Feed()).patches[1].archives[0].platform, "linux");
  const publish::VerifyResult result = publish::VerifyFeed({Feed(), key_.public_bytes, ""});
  EXPECT_TRUE(result.problems.empty()) << result.problems.front();
  EXPECT_TRUE(result.summary.ends_with("platform linux")) << result.summary;
  // A launcher of another platform is offered nothing: verify says so.
  std::vector<std::string> expected;
  // The index lists version 2 by path: Data/a.txt, Data/c.txt, bin/game, readme.txt, tools/run.sh.
  // The first two and the last come from patch-2.zip, the other two from full-1.zip.
  const char* lines[][2] = {{"1", "patch-2.zip"}, {"2", "patch-2.zip"}, {"3", "full-1.zip"},
                            {"4", "full-1.zip"}, {"5", "patch-2.zip"}};
  for (const auto& [line, archive] : lines) {
    expected.push_back(std::string("files-2.tsv.gz: line ") + line + " names " + archive +
                       ", which the list does not offer");
  }
  // The whole list is compared, so verifying for the other platform must report these five lines
  // and nothing else.
  EXPECT_EQ(publish::VerifyFeed({Feed(), key_.public_bytes, "mac"}).problems, expected);
}

}  // namespace
