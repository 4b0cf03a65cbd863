// The publisher on a disk that ignores case and the form of accents, as a Mac's does (a FUSE
// file system, case_insensitive_folder.h), with the game folder and the feed both on it: a
// release renames a file in case only and a sound from a composed accent to a decomposed one.
// The feed verifies, and players of every earlier version get each new name once, on that disk
// and on this machine's own, which compares names byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/update/install/installed_version.h"
#include "tests/support/case_insensitive_folder.h"
#include "tests/support/game_tree.h"
#include "tests/tools/publish/publish_support.h"
#include "tools/publish/verify.h"

namespace {

using namespace testing_support;

const std::string kComposed = "Sounds/caf\xC3\xA9.ogg";     // "é" as U+00E9
const std::string kDecomposed = "Sounds/cafe\xCC\x81.ogg";  // "e" and U+0301

TEST(PublishOnACaseInsensitiveDisk, RenamesInCaseAndAccentsAreReleasedAndInstalledOnce) {
  CaseInsensitiveFolder disk;
  UMBRAVEL_REQUIRE_MOUNTED(disk);
  TempDir dir;
  const TestKey key(dir.path());
  const GameSource game(disk / "game");
  const std::string feed = disk / "feed", feed_1 = dir / "feed-1";
  game.Put("Data/map.dat", "map one\n");
  game.Put(kComposed, "sound one\n");
  game.Put("readme.txt", "read me\n");
  std::string error;
  ASSERT_TRUE(Publish(Options(feed, game.path(), key.secret, 1), error)) << error;
  std::filesystem::copy(feed, feed_1, std::filesystem::copy_options::recursive);

  // On this disk a rename to another spelling of the same name changes the name it keeps.
  std::filesystem::rename(game.path() + "/Data/map.dat", game.path() + "/Data/Map.dat");
  std::filesystem::rename(game.path() + "/" + kComposed, game.path() + "/" + kDecomposed);
  game.Put("Data/Map.dat", "map two\n");
  game.Put(kDecomposed, "sound two\n");
  const Tree released = Snapshot(game.path());
  ASSERT_EQ(released.count("Data/Map.dat"), 1u);
  ASSERT_EQ(released.count(kDecomposed), 1u);
  ASSERT_TRUE(Publish(Options(feed, game.path(), key.secret, 2), error)) << error;
  const publish::VerifyResult verdict = publish::VerifyFeed({feed, key.public_bytes, ""});
  EXPECT_TRUE(verdict.problems.empty()) << verdict.problems.front();

  TempDir linux_disk;
  for (const std::string& base : {disk.path(), linux_disk.path()}) {
    for (const int from : {0, 1}) {
      SCOPED_TRACE(base + ", from version " + std::to_string(from));
      const std::string player = base + "/player-" + std::to_string(from);
      std::filesystem::create_directories(player);
      if (from > 0) {
        ASSERT_TRUE(InstallFromFeed(feed_1, player, 0, error)) << error;
      }
      ASSERT_TRUE(InstallFromFeed(feed, player, from, error)) << error;
      EXPECT_EQ(update::ReadInstalledVersion(player), 2);
      Tree installed = Snapshot(player);
      installed.erase("VERSION");
      EXPECT_EQ(FirstDifference(installed, released), "");
    }
  }
}

}  // namespace
