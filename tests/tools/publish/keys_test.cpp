// Key pairs: the secret file's mode and contents, refusals to replace it, the checks on key
// files, and signatures that the launcher's own check accepts.
#include "tools/publish/keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/signature.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// The test checks the file on disk first and then reads it back through ReadSecretKey, so the
// writer and the reader must agree on the format.
TEST(KeysTest, KeygenWritesAPrivateFileAndGivesTheMatchingPublicKey) {
  TempDir dir;
  std::string public_hex, error;
  ASSERT_TRUE(publish::MakeKeyPair(dir / "secret.key", public_hex, error)) << error;
  struct stat info {};
  ASSERT_EQ(stat((dir / "secret.key").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries; what remains must be read and
  // write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = ReadText(dir / "secret.key");
  // A secret key of 64 bytes gives 128 lower-case digits, and one closing character makes 129. The
  // search below finds the first character that is no digit at index 128, the last one.
  EXPECT_EQ(text.size(), 129u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), 128u);
  // libsodium's secret key ends with the public key.
  EXPECT_EQ(text.substr(64, 64), public_hex);
  publish::SecretKey key;
  ASSERT_TRUE(publish::ReadSecretKey(dir / "secret.key", key, error)) << error;
  EXPECT_EQ(key.PublicHex(), public_hex);
}

TEST(KeysTest, SignaturesPassTheLaunchersCheck) {
  TempDir dir;
  std::string public_hex, error;
  ASSERT_TRUE(publish::MakeKeyPair(dir / "secret.key", public_hex, error)) << error;
  publish::SecretKey key;
  ASSERT_TRUE(publish::ReadSecretKey(dir / "secret.key", key, error)) << error;
  std::vector<uint8_t> signature, public_key;
  // SignHex gives text, while the launcher's check takes raw bytes, so both the signature and the
  // public key are decoded first.
  ASSERT_TRUE(update::FromHex(key.SignHex("{\"latest\": 1}\n"), signature));
  ASSERT_TRUE(update::FromHex(public_hex, public_key));
  EXPECT_TRUE(update::VerifyEd25519("{\"latest\": 1}\n", signature, public_key, error)) << error;
  // One changed digit in the message must be enough to make the same signature fail.
  EXPECT_FALSE(update::VerifyEd25519("{\"latest\": 2}\n", signature, public_key, error));
}

TEST(KeysTest, KeygenNeverReplacesAFile) {
  TempDir dir;
  WriteText(dir / "secret.key", "precious\n");
  std::string public_hex, error;
  EXPECT_FALSE(publish::MakeKeyPair(dir / "secret.key", public_hex, error));
  EXPECT_EQ(error, "will not replace the existing key file " + dir / "secret.key");
  EXPECT_EQ(ReadText(dir / "secret.key"), "precious\n");
  // A refused call leaves the output empty, so no public key is handed out for a secret that was
  // never stored.
  EXPECT_TRUE(public_hex.empty());
}

// keygen writes the secret and the public key file together or not at all: a public key file
// replaced by a second run would match no secret (every player's update fails), and a secret
// left without its public key file would make the next run refuse.
TEST(KeysTest, KeygenWritesBothKeyFilesOrNeither) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // files there already
    std::string secret, public_key;                           // the destinations
    std::string error;  // "" when both are written; else the message, after the folder
  };
  // A % in a message stands for the case's temporary folder, whose path is known only once the
  // case runs. In the row where both name one file, the two spellings differ as text, so the paths
  // must be normalised before they are compared; the message shows the short form.
  const Case cases[] = {
      {"the same run again", {{"secret.key", "S\n"}, {"public.hex", "P\n"}}, "secret.key",
       "public.hex", "will not replace the existing key file %/secret.key"},
      {"a new secret, the same public file", {{"secret.key", "S\n"}, {"public.hex", "P\n"}},
       "second.key", "public.hex", "will not replace the existing key file %/public.hex"},
      {"--public names an existing file", {{"public.hex", "P\n"}}, "secret.key", "public.hex",
       "will not replace the existing key file %/public.hex"},
      {"--secret names an existing file", {{"secret.key", "S\n"}}, "secret.key", "public.hex",
       "will not replace the existing key file %/secret.key"},
      {"both name one file", {}, "keys/k", "keys/../keys/k",
       "--secret and --public name the same file %/keys/k"},
      // The public key's folder is a file: found only when the secret is already written.
      {"the public key cannot be made", {{"plain", "x\n"}}, "secret.key", "plain/public.hex",
       "cannot create the key file %/plain/public.hex: Not a directory"},
      {"the public key into missing folders", {}, "keys/secret.key", "feed/keys/public.hex", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Replaces the first % only, which is enough because no message holds two. The text is taken
    // by value, so the table stays unchanged.
    const auto in_dir = [&](std::string text) {
      const size_t at = text.find('%');
      return at == std::string::npos ? text : text.replace(at, 1, dir.path());
    };
    for (const auto& [name, text] : c.before) WriteText(dir / name, text);
    publish::KeygenResult result;
    std::string error;
    const bool written =
        publish::WriteKeyFiles({dir / c.secret, dir / c.public_key}, result, error);
    EXPECT_EQ(written, c.error.empty());
    EXPECT_EQ(error, in_dir(c.error));
    // This holds for success and failure alike: whatever was in the folder before the run keeps
    // its bytes.
    for (const auto& [name, text] : c.before) EXPECT_EQ(ReadText(dir / name), text) << name;
    if (!written) {
      EXPECT_TRUE(result.public_hex.empty());
      // Neither destination holds a key this run made.
      for (const std::string& name : {c.secret, c.public_key}) {
        // A destination that existed before was compared above, so only the others must be absent.
        // For the row with the file named plain this means that secret.key, already written when
        // the public key failed, has been removed again.
        bool was_there = false;
        for (const auto& before : c.before) was_there |= before.first == name;
        if (!was_there) {
          EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        }
      }
      continue;
    }
    // The public key file is the hexadecimal text with a newline, and the secret read back must
    // lead to the same public key.
    EXPECT_EQ(ReadText(dir / c.public_key), result.public_hex + "\n");
    publish::SecretKey key;
    ASSERT_TRUE(publish::ReadSecretKey(dir / c.secret, key, error)) << error;
    EXPECT_EQ(key.PublicHex(), result.public_hex);
    // Just one row of the table succeeds, so its folders are written out here; another row that
    // succeeds would need a list of its own. Parents come before their children: feed, then
    // feed/keys.
    EXPECT_EQ(result.made_folders,
              (std::vector<std::string>{dir / "keys", dir / "feed", dir / "feed/keys"}));
    for (const std::string& folder : result.made_folders) {
      struct stat info {};
      ASSERT_EQ(stat(folder.c_str(), &info), 0);
      // Folders made on the way are closed to group and others, like the secret file itself.
      EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
  }
}

TEST(KeysTest, KeyFilesThatAreNotSecretKeysAreRefused) {
  TempDir dir;
  std::string public_hex, error;
  ASSERT_TRUE(publish::MakeKeyPair(dir / "good.key", public_hex, error)) << error;
  const std::string good = ReadText(dir / "good.key");
  std::string mixed = good;
  // Index 100 lies in the second half of the text, digits 64 to 127. The digit is swapped for a
  // different valid one, so the length and alphabet checks pass and only the comparison of the two
  // halves can refuse the file.
  mixed[100] = mixed[100] == '0' ? '1' : '0';  // a byte of the public half
  // A text of 64 digits gets its own message, since handing over the public file is an easy slip.
  // The rest fail on length (126 digits, a doubled file, 600 zeros) or on a single wrong character
  // at the right length.
  const std::pair<std::string, std::string> cases[] = {
      {public_hex + "\n", " holds a public key: give the secret key file that keygen wrote"},
      {"", " is not a secret key file (128 hexadecimal digits)"},
      {good.substr(0, 126) + "\n", " is not a secret key file (128 hexadecimal digits)"},
      {good.substr(0, 127) + "g\n", " is not a secret key file (128 hexadecimal digits)"},
      {good + good, " is not a secret key file (128 hexadecimal digits)"},
      {std::string(600, '0'), " is not a secret key file (128 hexadecimal digits)"},
      {mixed, " is damaged: its public half does not belong to its secret half"},
  };
  for (const auto& [text, message] : cases) {
    WriteText(dir / "test.key", text);
    publish::SecretKey key;
    EXPECT_FALSE(publish::ReadSecretKey(dir / "test.key", key, error)) << text;
    EXPECT_EQ(error, dir / "test.key" + message);
  }
  publish::SecretKey key;
  // A file that cannot be opened is reported with the system's reason, apart from the messages
  // about its contents.
  EXPECT_FALSE(publish::ReadSecretKey(dir / "none.key", key, error));
  EXPECT_EQ(error, "cannot read the key file " + dir / "none.key" + ": No such file or directory");
}

TEST(KeysTest, PublicKeysAreSixtyFourDigits) {
  const std::string digits(64, 'a');
  // White space around and inside the digits is ignored, so a key broken over two lines still
  // parses. The refused texts have 62 digits, 66 digits, 63 digits and an x, and nothing at all.
  const std::pair<std::string, bool> cases[] = {
      {digits, true}, {" " + digits.substr(0, 32) + "\n" + digits.substr(32) + "\n", true},
      {digits.substr(2), false}, {digits + "aa", false}, {digits.substr(1) + "x", false}, {"", false}};
  for (const auto& [text, good] : cases) {
    std::vector<uint8_t> key;
    std::string error;
    EXPECT_EQ(publish::ParsePublicKey(text, "--public-key", key, error), good) << text;
    // 64 times the digit a is 32 bytes of 0xAA. The second argument of ParsePublicKey opens the
    // error message, so the user sees which option was wrong.
    if (good) EXPECT_EQ(key, std::vector<uint8_t>(32, 0xAA));
    else EXPECT_EQ(error, "--public-key is not a public key (64 hexadecimal digits)");
  }
}

}  // namespace
