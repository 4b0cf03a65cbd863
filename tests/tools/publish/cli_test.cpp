// umbravel-publish as a publisher runs it: help, exit statuses, a key that is never printed,
// a release and its verification.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ProcessResult;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

ProcessResult RunTool(const TempDir& home, std::vector<std::string> args) {
  args.insert(args.begin(), UMBRAVEL_PUBLISH_EXE);
  return testing_support::RunProcess(args, testing_support::BaseEnv(home.path()), "", 60);
}

TEST(PublishCliTest, HelpDescribesTheCommands) {
  TempDir home;
  const ProcessResult all = RunTool(home, {"--help"});
  EXPECT_EQ(all.status, 0);
  for (const char* command : {"keygen", "public-key", "release", "verify", "sign"}) {
    EXPECT_NE(all.out.find(command), std::string::npos) << command;
    const ProcessResult one = RunTool(home, {command, "--help"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.rfind(std::string("usage: umbravel-publish ") + command, 0), 0u) << one.out;
  }
}

TEST(PublishCliTest, BadUsageExitsWithTwo) {
  TempDir home;
  const ProcessResult result = RunTool(home, {"release", "--feed", "f"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "umbravel-publish: release: --game is required\n(umbravel-publish --help shows the "
            "commands)\n");
  EXPECT_EQ(RunTool(home, {}).status, 2);
  EXPECT_EQ(RunTool(home, {"release", "--feed=f", "--game=g", "--key=k", "--version=0"}).status, 2);
}

// On a fresh machine the key's folder (say ~/keys) does not exist yet: keygen makes it, private
// to its owner, and says so; a folder that exists keeps its mode and is not mentioned.
TEST(PublishCliTest, KeygenMakesTheKeysFolderPrivate) {
  TempDir dir;
  const std::string outer = dir / "keys", inner = dir / "keys/umbravel";
  const ProcessResult made = RunTool(dir, {"keygen", "--secret", inner + "/secret.key"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "umbravel-publish: made the folder " + outer + " (mode 0700)\n" +
                          "umbravel-publish: made the folder " + inner + " (mode 0700)\n");
  for (const std::string& folder : {outer, inner}) {
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(ReadText(inner + "/secret.key").size(), 129u);  // 128 digits and a line end
  ASSERT_EQ(chmod(outer.c_str(), 0755), 0);
  const ProcessResult again = RunTool(dir, {"keygen", "--secret", outer + "/second.key"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  struct stat st {};
  ASSERT_EQ(stat(outer.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// A publisher who runs keygen again, even for a second secret, keeps the public key file that
// players already have: the run is refused before anything is written.
TEST(PublishCliTest, KeygenTwiceIsRefusedAndChangesNoFile) {
  TempDir dir;
  const ProcessResult first =
      RunTool(dir, {"keygen", "--secret", dir / "secret.key", "--public", dir / "public.hex"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string secret = ReadText(dir / "secret.key");
  const std::string public_hex = ReadText(dir / "public.hex");
  const std::pair<std::string, std::string> seconds[] = {
      {"secret.key", "secret.key"},  // the same command again
      {"second.key", "public.hex"},  // a new secret, the same public key file
  };
  for (const auto& [secret_name, refused] : seconds) {
    const ProcessResult again =
        RunTool(dir, {"keygen", "--secret", dir / secret_name, "--public", dir / "public.hex"});
    EXPECT_EQ(again.status, 1) << secret_name;
    EXPECT_EQ(again.out, "") << secret_name;
    EXPECT_EQ(again.err,
              "umbravel-publish: will not replace the existing key file " + dir / refused + "\n");
    EXPECT_EQ(ReadText(dir / "secret.key"), secret);
    EXPECT_EQ(ReadText(dir / "public.hex"), public_hex);
    EXPECT_FALSE(std::filesystem::exists(dir / "second.key"));
  }
}

// --public into a folder that does not exist yet: made as the secret's are, and both files
// written; a second run is then refused on the secret (not left half done).
TEST(PublishCliTest, KeygenMakesThePublicKeysFolder) {
  TempDir dir;
  const ProcessResult made =
      RunTool(dir, {"keygen", "--secret", dir / "secret.key", "--public", dir / "feed/public.hex"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "umbravel-publish: made the folder " + dir / "feed" + " (mode 0700)\n");
  EXPECT_EQ(ReadText(dir / "feed/public.hex"), made.out);
  const ProcessResult shown = RunTool(dir, {"public-key", "--key", dir / "secret.key"});
  EXPECT_EQ(shown.out, made.out);
  // --public naming a file that exists: no secret is made beside it.
  WriteText(dir / "old.hex", "old\n");
  const ProcessResult taken =
      RunTool(dir, {"keygen", "--secret", dir / "new.key", "--public", dir / "old.hex"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(taken.err,
            "umbravel-publish: will not replace the existing key file " + dir / "old.hex" + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "new.key"));
  EXPECT_EQ(ReadText(dir / "old.hex"), "old\n");
}

// --level trades size for speed: the fastest level gives a larger archive that verifies all the
// same; a level outside 1 to 9 is a usage error.
TEST(PublishCliTest, TheCompressionLevelIsChosenAndChecked) {
  TempDir dir;
  ASSERT_EQ(RunTool(dir, {"keygen", "--secret", dir / "secret.key", "--public", dir / "public.hex"})
                .status,
            0);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 977) + " of the map\n";
  WriteText(dir / "game/Data/map.txt", text);
  const auto release = [&](const std::string& feed, const std::string& level) {
    return RunTool(dir, {"release", "--feed", dir / feed, "--game", dir / "game", "--version", "1",
                         "--key", dir / "secret.key", "--level", level, "--quiet"});
  };
  const ProcessResult fast = release("fast", "1");
  ASSERT_EQ(fast.status, 0);
  EXPECT_EQ(fast.err, "");  // --quiet
  ASSERT_EQ(release("small", "9").status, 0);
  EXPECT_GT(ReadText(dir / "fast/full-1.zip").size(), ReadText(dir / "small/full-1.zip").size());
  const ProcessResult verify =
      RunTool(dir, {"verify", "--feed", dir / "fast", "--public-key-file", dir / "public.hex"});
  EXPECT_EQ(verify.status, 0) << verify.err;
  for (const char* level : {"0", "10", "fast", ""}) {
    const ProcessResult bad = release(std::string("bad-") + level, level);
    EXPECT_EQ(bad.status, 2) << level;
    EXPECT_NE(bad.err.find("--level must be a whole number from 1 to 9"), std::string::npos)
        << bad.err;
  }
}

TEST(PublishCliTest, KeygenReleaseVerifyWithoutShowingTheSecretKey) {
  TempDir dir;
  const ProcessResult keygen =
      RunTool(dir, {"keygen", "--secret", dir / "secret.key", "--public", dir / "public.hex"});
  ASSERT_EQ(keygen.status, 0) << keygen.err;
  const std::string secret = ReadText(dir / "secret.key").substr(0, 64);  // the seed
  const std::string public_hex = ReadText(dir / "public.hex");
  EXPECT_EQ(keygen.out, public_hex);
  EXPECT_EQ(public_hex.size(), 65u);
  WriteText(dir / "game/Data/a.txt", "alpha\n");
  const ProcessResult release =
      RunTool(dir, {"release", "--feed", dir / "feed", "--game", dir / "game", "--version", "1",
                "--key", dir / "secret.key", "--label", "First light"});
  ASSERT_EQ(release.status, 0) << release.err;
  EXPECT_NE(release.out.find("full-1.zip: full install of 1 files"), std::string::npos);
  const ProcessResult verify =
      RunTool(dir, {"verify", "--feed", dir / "feed", "--public-key-file", dir / "public.hex"});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_NE(verify.out.find("the feed is good"), std::string::npos);
  const ProcessResult shown = RunTool(dir, {"public-key", "--key", dir / "secret.key"});
  EXPECT_EQ(shown.out, public_hex);
  for (const ProcessResult* result : {&keygen, &release, &verify, &shown}) {
    EXPECT_EQ(result->out.find(secret), std::string::npos);
    EXPECT_EQ(result->err.find(secret), std::string::npos);
  }
}

TEST(PublishCliTest, VerifyExitsWithOneAndListsEachProblem) {
  TempDir dir;
  ASSERT_EQ(RunTool(dir, {"keygen", "--secret", dir / "secret.key"}).status, 0);
  const std::string other = RunTool(dir, {"keygen", "--secret", dir / "other.key"}).out;
  WriteText(dir / "game/a.txt", "a\n");
  ASSERT_EQ(RunTool(dir, {"release", "--feed", dir / "feed", "--game", dir / "game", "--version=1",
                      "--key", dir / "secret.key"})
                .status,
            0);
  const ProcessResult verify = RunTool(dir, {"verify", "--feed", dir / "feed", "--public-key", other});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(verify.err,
            "problem: latest.json.sig: the update list's signature is wrong: not installing\n"
            "umbravel-publish: 1 problem in " + dir / "feed" + "\n");
}

}  // namespace
