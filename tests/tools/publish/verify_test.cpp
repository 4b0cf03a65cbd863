// The verify command on a good feed and on feeds with one thing wrong: a changed byte, a wrong
// key, an archive missing, an index or a list that misleads the launcher.
#include "tools/publish/verify.h"

#include <gtest/gtest.h>

#include <functional>

#include "launcher/update/feed/sha256.h"
#include "tests/tools/publish/publish_support.h"
#include "tools/publish/manifest_writer.h"
#include "tools/publish/zip_writer.h"

namespace {

using namespace testing_support;
using Problems = std::vector<std::string>;

constexpr char kWrongSignature[] =
    "latest.json.sig: the update list's signature is wrong: not installing";

class VerifyTest : public ::testing::Test {
 protected:
  VerifyTest() : key_(dir_.path()), game_(dir_ / "game") {
    std::string error;
    game_.Put("Data/a.txt", "alpha\n");
    game_.Put("Data/old.txt", "old\n");
    EXPECT_TRUE(Publish(Options(Feed(), game_.path(), key_.secret, 1), error)) << error;
    game_.Put("Data/a.txt", "alpha 2\n");
    game_.Remove("Data/old.txt");
    EXPECT_TRUE(Publish(Options(Feed(), game_.path(), key_.secret, 2), error)) << error;
    game_.Put("bin/run", "run\n", true);
    publish::ReleaseOptions third = Options(Feed(), game_.path(), key_.secret, 3);
    third.full = true;
    EXPECT_TRUE(Publish(third, error)) << error;
  }
  std::string Feed() const { return dir_ / "feed"; }
  Problems Verify(const std::vector<uint8_t>& key) const {
    return publish::VerifyFeed({Feed(), key, ""}).problems;
  }
  Problems Verify() const { return Verify(key_.public_bytes); }

  // Rewrites the list (as a careless publisher might by hand) and signs it again.
  void Relist(const std::function<void(update::Manifest&)>& change) const {
    update::Manifest list = ReadList(Feed());
    change(list);
    WriteText(Feed() + "/latest.json", publish::ManifestJson(list));
    std::string error;
    EXPECT_TRUE(publish::SignFeed(Feed(), key_.secret, error)) << error;
  }
  // Replaces a feed file and gives the list its new size and SHA-256.
  void Replace(const std::string& name, const std::string& bytes) const {
    WriteText(Feed() + "/" + name, bytes);
    Relist([&](update::Manifest& list) {
      const auto fix = [&](update::Archive& archive) {
        if (archive.file != name) return;
        archive.size = bytes.size();
        archive.sha256 = update::Sha256Hex(bytes);
      };
      fix(list.files_index);
      for (auto& archive : list.full_archives) fix(archive);
      for (auto& patch : list.patches) {
        for (auto& archive : patch.archives) fix(archive);
      }
    });
  }

  TempDir dir_;
  TestKey key_;
  GameSource game_;
};

TEST_F(VerifyTest, AGoodFeedHasNoProblems) {
  const publish::VerifyResult result = publish::VerifyFeed({Feed(), key_.public_bytes, ""});
  EXPECT_EQ(result.problems, Problems());
  EXPECT_EQ(result.summary, Feed() + ": version 3, 3 patches, full install of version 3, 2 "
                                     "indexed files, platform all");
}

// The summary names the platform the feed serves: its one word, or "all" when every archive
// serves every platform, whatever machine verifies it.
TEST_F(VerifyTest, TheSummaryNamesTheFeedsPlatform) {
  Relist([](update::Manifest& list) {
    for (auto& archive : list.full_archives) archive.platform = "linux";
    for (auto& patch : list.patches) {
      for (auto& archive : patch.archives) archive.platform = "linux";
    }
  });
  const publish::VerifyResult result = publish::VerifyFeed({Feed(), key_.public_bytes, ""});
  EXPECT_EQ(result.problems, Problems());
  EXPECT_TRUE(result.summary.ends_with(", platform linux")) << result.summary;
}

TEST_F(VerifyTest, OneChangedByteOrAWrongKeyIsCaught) {
  struct Case {
    const char* what;
    std::function<void()> tamper;
    bool other_key;
    Problems expected;
  };
  const std::string list = ReadText(Feed() + "/latest.json");
  const std::string signature = ReadText(Feed() + "/latest.json.sig");
  const std::string patch = ReadText(Feed() + "/patch-2.zip");
  const Case cases[] = {
      // Byte 10 is the first entry's time in its local header, which no reader looks at: only
      // the digest can tell.
      {"a byte of an archive",
       [&] {
         std::string bytes = patch;
         bytes[10] ^= 1;
         WriteText(Feed() + "/patch-2.zip", bytes);
       },
       false, {"patch-2.zip does not match its SHA-256 in the list"}},
      {"a byte of the list",
       [&] {
         std::string bytes = list;
         bytes[bytes.find("\"issued\": 1003") + 10] = '2';
         WriteText(Feed() + "/latest.json", bytes);
       },
       false, {kWrongSignature}},
      {"a byte of the signature",
       [&] {
         std::string bytes = signature;
         bytes[0] = bytes[0] == '0' ? '1' : '0';
         WriteText(Feed() + "/latest.json.sig", bytes);
       },
       false, {kWrongSignature}},
      {"another public key", [] {}, true, {kWrongSignature}},
  };
  TempDir other;
  const TestKey stranger(other.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.tamper();
    EXPECT_EQ(Verify(c.other_key ? stranger.public_bytes : key_.public_bytes), c.expected);
    WriteText(Feed() + "/latest.json", list);
    WriteText(Feed() + "/latest.json.sig", signature);
    WriteText(Feed() + "/patch-2.zip", patch);
  }
}

TEST_F(VerifyTest, MissingFilesAreNamed) {
  std::filesystem::remove(Feed() + "/patch-2.zip");
  std::filesystem::remove(Feed() + "/latest.json.sig");
  EXPECT_EQ(Verify(), (Problems{"latest.json.sig is missing",
                                "patch-2.zip is listed but missing from the feed folder"}));
}

TEST_F(VerifyTest, AnIndexNamingArchivesTheListDoesNotOfferIsCaught) {
  Replace("files-3.tsv.gz",
          "Data/a.txt\t8\t" + update::Sha256Hex("alpha 2\n") + "\tpatch-2.zip\n" +
              "bin/run\t4\t" + update::Sha256Hex("run\n") + "\tpatch-9.zip\n" + "short line\n");
  EXPECT_EQ(Verify(), (Problems{
                          "files-3.tsv.gz: line 2 names patch-9.zip, which the list does not offer",
                          "files-3.tsv.gz: line 3 has fewer than four fields",
                          "updating from version 0 does not give the indexed files: extra bin/run",
                          "updating from version 1 does not give the indexed files: extra bin/run",
                          "updating from version 2 does not give the indexed files: extra bin/run",
                      }));
}

TEST_F(VerifyTest, AnIndexLineWhoseArchiveHoldsOtherBytesIsCaught) {
  Replace("files-3.tsv.gz", "Data/a.txt\t6\t" + update::Sha256Hex("alpha\n") + "\tfull-1.zip\n" +
                                "bin/run\t4\t" + update::Sha256Hex("run\n") + "\tpatch-3.zip\n");
  // Version 1's full install holds the old bytes: a repair would put those back.
  EXPECT_EQ(Verify(), (Problems{
                          "updating from version 0 does not give the indexed files: other bytes of "
                          "Data/a.txt",
                          "updating from version 1 does not give the indexed files: other bytes of "
                          "Data/a.txt",
                          "updating from version 2 does not give the indexed files: other bytes of "
                          "Data/a.txt",
                      }));
}

// The index's fifth field gives the execute bit a repair restores: the publisher writes it and
// verify accepts it; an index whose bit is not its archive's is caught, and an older index
// without the field is still accepted.
TEST_F(VerifyTest, AnIndexExecuteBitThatIsNotTheArchivesIsCaught) {
  const std::string a = "Data/a.txt\t8\t" + update::Sha256Hex("alpha 2\n") + "\tpatch-2.zip";
  const std::string run = "bin/run\t4\t" + update::Sha256Hex("run\n") + "\tpatch-3.zip";
  struct Case {
    std::string index;
    Problems expected;
  };
  const Case cases[] = {
      {ReadText(Feed() + "/files-3.tsv.gz"), {}},  // as published
      {a + "\t\n" + run + "\tx\n", {}},
      {a + "\n" + run + "\n", {}},  // an index from before the field
      {a + "\tx\n" + run + "\t\n",
       {"files-3.tsv.gz: Data/a.txt is not executable in patch-2.zip, but the index says otherwise",
        "files-3.tsv.gz: bin/run is executable in patch-3.zip, but the index says otherwise"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Replace("files-3.tsv.gz", c.index);
    EXPECT_EQ(Verify(), c.expected);
  }
}

TEST_F(VerifyTest, AFullInstallThatLeavesOldFilesBehindIsCaught) {
  std::string error;
  // full-3.zip as a careless tool would write it: without deleting what version 1 had.
  ASSERT_TRUE(publish::WriteZip(dir_ / "full.zip",
                                {{"Data/a.txt", "", "alpha 2\n", false},
                                 {"bin/run", "", "run\n", true}},
                                error))
      << error;
  Replace("full-3.zip", ReadText(dir_ / "full.zip"));
  // Full install from 1 is the smaller way (one archive of the two files).
  EXPECT_EQ(Verify(), (Problems{"updating from version 1 does not give the indexed files: extra "
                                "Data/old.txt"}));
}

TEST_F(VerifyTest, AGapInThePatchesIsCaught) {
  Relist([](update::Manifest& list) {
    list.patches.erase(list.patches.begin() + 1);
    list.full_base = 0;
    list.full_archives.clear();
  });
  EXPECT_EQ(Verify(), (Problems{
                          "files-3.tsv.gz: line 1 names patch-2.zip, which the list does not offer",
                          "no update from version 0: Updates from version 0 are no longer "
                          "available: please download the game again",
                          "no update from version 1: Updates from version 1 are no longer "
                          "available: please download the game again",
                      }));
}

}  // namespace
