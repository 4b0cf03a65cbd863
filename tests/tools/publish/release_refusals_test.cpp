// Bad input to a release: each case gets its own message, and the feed keeps every byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/tools/publish/publish_support.h"

namespace {

using namespace testing_support;

// Holds a feed with two accepted releases, so that each test can try a third one against a list
// that is already signed.
class RefusalTest : public ::testing::Test {
 protected:
  RefusalTest() : key_(dir_.path()), game_(dir_ / "game") {
    game_.Put("Data/a.txt", "alpha\n");
    game_.Put("readme.txt", "read me\n");
    std::string error;
    // The game does not change between the two releases, so version 2 adds no archive and
    // full-1.zip holds all the files. EXPECT is used because a constructor cannot use the ASSERT
    // macros, which return.
    for (int version = 1; version <= 2; ++version) {
      EXPECT_TRUE(Publish(Options(Feed(), game_.path(), key_.secret, version), error)) << error;
    }
  }
  std::string Feed() const { return dir_ / "feed"; }

  // The order of these members matters: the key and the game are created inside the temporary
  // folder, so it must be constructed before them and removed after them.
  TempDir dir_;
  TestKey key_;
  GameSource game_;
};

// The message is a function because some texts name paths in the scratch folder, which exists only
// while the case runs.
struct Refusal {
  const char* what;
  // Changes the game or the options; gets the test's folders to name paths.
  std::function<void(const GameSource&, publish::ReleaseOptions&, const TempDir&)> change;
  std::function<std::string(const TempDir&)> message;
};

// Each case changes a copy of the game of version 2, or the options of release 3.
std::vector<Refusal> Refusals() {
  // Without a change, release 3 would have the next version number and the stamp 1003, so each row
  // breaks one rule. The stamp in the last row, 1002, equals that of version 2 (1000 + 2), which
  // shows that an equal stamp is refused as well as a lower one.
  return {
    {"version not above the latest", [](auto&, auto& o, auto&) { o.version = 2; },
     [](auto&) { return "version 2 is not above the feed's latest version 2"; }},
    {"a version skipped", [](auto&, auto& o, auto&) { o.version = 4; },
     [](auto&) {
       return "version 4 would skip version 3: the launcher updates through every version";
     }},
    {"a game folder that is not there", [](auto&, auto& o, auto& d) { o.game = d / "none"; },
     [](auto& d) {
       return "cannot read the game folder " + d / "none" + ": No such file or directory";
     }},
    {"a path the launcher refuses", [](auto& g, auto&, auto&) { g.Put(".update/x", "x"); },
     [](auto&) { return "the launcher would refuse the path '.update/x'"; }},
    {"a colon in a name", [](auto& g, auto&, auto&) { g.Put("Data/c:d.txt", "x"); },
     [](auto&) { return "the launcher would refuse the path 'Data/c:d.txt'"; }},
    {"a name that is not UTF-8", [](auto& g, auto&, auto&) { g.Put("Data/\xff.txt", "x"); },
     [](auto&) { return "the launcher would refuse the path 'Data/\xff.txt'"; }},
    {"a symbolic link",
     [](auto& g, auto&, auto&) {
       // The link is relative and its target exists in the game folder; it is refused for being a
       // link, not for being broken.
       EXPECT_EQ(symlink("readme.txt", (g.path() + "/link").c_str()), 0);
     },
     [](auto&) {
       return "the game folder holds a symbolic link, which updates do not carry: link";
     }},
    {"names one on a Mac", [](auto& g, auto&, auto&) { g.Put("data/b.txt", "x"); },
     [](auto&) {
       // The two file paths differ by more than case. The clash is between their folders, so each
       // part of a path has to be compared.
       return "'Data' and 'data' would be one name on a Mac's disk, which ignores case";
     }},
    {"a rename in case only",
     [](auto& g, auto&, auto&) { g.Remove("readme.txt"), g.Put("README.txt", "x"); },
     [](auto&) {
       // The new tree holds just one of the two spellings, so this clash shows only when the tree
       // is compared with what earlier versions shipped.
       return "'readme.txt' of an earlier version and 'README.txt' differ only in case: on a "
              "Mac's disk, which ignores case, the update would delete the new file; choose "
              "another name";
     }},
    {"a file where a folder was",
     [](auto& g, auto&, auto&) { g.Remove("Data"), g.Put("Data", "x"); },
     [](auto&) {
       // The install model has the same limit: deleting Data/a.txt leaves the folder Data behind,
       // and a file of that name cannot be put there.
       return "'Data' was a folder in an earlier version (it held Data/a.txt): the launcher "
              "cannot put a file in its place; choose another name";
     }},
    {"an empty game folder", [](auto&, auto& o, auto& d) { o.game = d / "empty"; },
     [](auto& d) { return "the game folder " + d / "empty" + " holds no file to publish"; }},
    {"a note that is not UTF-8", [](auto&, auto& o, auto&) { o.note = "caf\xe9"; },
     [](auto&) { return "--note is not UTF-8 text"; }},
    {"another platform", [](auto&, auto& o, auto&) { o.platform = "mac"; },
     [](auto&) {
       return "the feed serves platform 'all'; a release for 'mac' belongs in a feed of its own";
     }},
    {"a stamp not above the last", [](auto&, auto& o, auto&) { o.issued = 1002; },
     [](auto&) { return "the stamp 1002 is not above the feed's 1002"; }},
  };
}

// The feed is shared by all the cases, so a case that wrote to it would also disturb the ones
// after it; the comparison at the end of each round catches this at once.
TEST_F(RefusalTest, BadInputIsRefusedAndTheFeedStaysAsItWas) {
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.what);
    TempDir scratch;
    // Each case works on its own copy of the game, so a link or a removed folder does not leak
    // into the next case.
    std::filesystem::copy(game_.path(), scratch / "game", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(scratch / "empty");
    GameSource game(scratch / "game");
    publish::ReleaseOptions options = Options(Feed(), game.path(), key_.secret, 3);
    refusal.change(game, options, scratch);
    // Taken after the change and just before the attempt, so any difference comes from the release
    // itself.
    const auto before = FolderBytes(Feed());
    std::string error;
    EXPECT_FALSE(Publish(options, error));
    EXPECT_EQ(error, refusal.message(scratch));
    EXPECT_EQ(FolderBytes(Feed()), before);
  }
}

TEST_F(RefusalTest, WrongKeyFilesAreRefusedAndTheFeedStaysAsItWas) {
  TempDir other;
  // A well-formed key pair that did not sign this feed. It passes the checks on the key file and
  // is caught only when the existing list is checked against its signature.
  const TestKey stranger(other.path());
  WriteText(other / "public.hex", key_.public_hex + "\n");
  WriteText(other / "junk.key", "not a key\n");
  const std::pair<std::string, std::string> cases[] = {
      {other / "public.hex",
       other / "public.hex" + " holds a public key: give the secret key file that keygen wrote"},
      {other / "junk.key", other / "junk.key" + " is not a secret key file (128 hexadecimal digits)"},
      {other / "missing.key",
       "cannot read the key file " + other / "missing.key" + ": No such file or directory"},
      {stranger.secret,
       Feed() + "/latest.json does not match its signature under this key (the update list's "
                "signature is wrong: not installing): a wrong key file, or a list changed after "
                "it was signed"},
  };
  // Gives release 3 something to ship, so an unchanged feed cannot be explained by a lack of
  // changes.
  game_.Put("Data/new.txt", "new\n");
  const auto before = FolderBytes(Feed());
  for (const auto& [key_file, message] : cases) {
    std::string error;
    EXPECT_FALSE(Publish(Options(Feed(), game_.path(), key_file, 3), error)) << key_file;
    EXPECT_EQ(error, message);
    EXPECT_EQ(FolderBytes(Feed()), before);
  }
}

TEST_F(RefusalTest, AChangedFileIndexStopsTheRelease) {
  // The list records the hash of this index, so the replaced bytes no longer match. The release
  // depends on the index to know what earlier versions shipped, and must stop instead of building
  // a patch from it.
  WriteText(Feed() + "/files-2.tsv.gz", "Data/a.txt\t6\t00\tfull-1.zip\n");
  game_.Put("Data/new.txt", "new\n");
  std::string error;
  EXPECT_FALSE(Publish(Options(Feed(), game_.path(), key_.secret, 3), error));
  EXPECT_EQ(error,
            "the file index files-2.tsv.gz does not match the list (umbravel-publish verify "
            "tells more)");
  // The new file above would have gone into patch-3.zip, so its absence shows that the refused run
  // left no archive behind.
  EXPECT_FALSE(std::filesystem::exists(Feed() + "/patch-3.zip"));
}

}  // namespace
