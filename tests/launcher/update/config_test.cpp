/*
 * Exercises update::LoadConfig and update::ParseRate through what they return. A fixture test
 * starts with the four update variables unset, usually writes an update.ini into its temporary
 * folder through Load, and then compares fields of the returned Config. Together the cases fix the
 * precedence: built-in defaults, then file lines from top to bottom, then variables that are set
 * and not empty. Problems that do not stop loading come back as text in Config::notices. ParseRate
 * has its own table and needs neither folder nor environment.
 */
#include "launcher/update/config.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteText;

class LoadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A variable wins over the file, so one left in the shell that starts the tests would change
    // what they read.
    for (const char* name : {"UMBRAVEL_UPDATE_URL", "UMBRAVEL_UPDATE_PUBLIC_KEY",
                             "UMBRAVEL_UPDATE_CA_FILE", "UMBRAVEL_UPDATE_MAX_RATE"}) {
      env_.Unset(name);
    }
  }
  // The variables in force at the moment of the call apply as well, so a test sets them before it
  // calls Load.
  update::Config Load(const std::string& ini) {
    WriteText(dir_ / "update.ini", ini);
    return update::LoadConfig(dir_.path());
  }
  TempDir dir_;
  ScopedEnv env_;
};

TEST_F(LoadConfigTest, WithoutAFileGivesTheDefaults) {
  // Load would create update.ini, so this test calls LoadConfig directly on the folder without
  // one.
  const update::Config config = update::LoadConfig(dir_.path());
  EXPECT_EQ(config.root, dir_.path());
  EXPECT_EQ(config.url, "https://updates.umbravel.com/updates");
  EXPECT_EQ(config.public_key, "");
  EXPECT_EQ(config.platform, "mac");
  EXPECT_EQ(config.retries, 5);
  EXPECT_EQ(config.ca_file, "");
}

// A list taken unsigned is never silent: without a key the log says so at every start.
TEST_F(LoadConfigTest, WithoutAKeyTheLogSaysTheListIsNotChecked) {
  const std::string unsigned_line =
      "update: no public key (public_key in update.ini or UMBRAVEL_UPDATE_PUBLIC_KEY): the "
      "update list is taken without checking its signature";
  const struct {
    const char* name;
    const char* ini;
    const char* variable;
    bool said;
  } cases[] = {
      {"no key anywhere", "", nullptr, true},
      {"an empty key in the file", "public_key=\n", nullptr, true},
      {"a key in the file", "public_key=ab\n", nullptr, false},
      {"a key in the variable", "", "ab", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so a row without a variable has to clear it; otherwise it would
    // inherit the key of an earlier row.
    if (c.variable) {
      env_.Set("UMBRAVEL_UPDATE_PUBLIC_KEY", c.variable);
    } else {
      env_.Unset("UMBRAVEL_UPDATE_PUBLIC_KEY");
    }
    const update::Config config = Load(c.ini);
    // Comparing the whole list also catches an extra notice, not just a missing one.
    EXPECT_EQ(config.notices, c.said ? std::vector<std::string>{unsigned_line}
                                     : std::vector<std::string>{});
  }
}

TEST_F(LoadConfigTest, TrimsSpacesAndTrailingSlashesAndSkipsComments) {
  const update::Config config = Load(
      "  url = https://example.test/updates///  \r\n"
      "   ; url = https://comment.test\n"
      "# platform = linux\n"
      "no equals sign here\n"
      "\tplatform\t=\tlinux\t\n"
      "URL = https://wrong-case.test\n");
  // The upper-case URL line comes last, so it would have won if keys were matched without regard
  // to case.
  EXPECT_EQ(config.url, "https://example.test/updates");
  EXPECT_EQ(config.platform, "linux");
}

TEST_F(LoadConfigTest, LaterLinesWinAndEmptyValuesKeepUrlAndPlatform) {
  const update::Config config =
      Load("url=https://a.test\nurl=https://b.test\nurl=\nplatform=\npublic_key=ab cd\n");
  EXPECT_EQ(config.url, "https://b.test");
  EXPECT_EQ(config.platform, "mac");
  // Only the ends of a value are trimmed: the inner space stays, and loading does not refuse the
  // key for it.
  EXPECT_EQ(config.public_key, "ab cd");
}

TEST_F(LoadConfigTest, AnEmptyPublicKeyLineRemovesTheKey) {
  // Unlike url and platform, an empty value counts here: it takes away the key set one line
  // earlier.
  EXPECT_EQ(Load("public_key=abcd\npublic_key =\n").public_key, "");
}

TEST_F(LoadConfigTest, TheEnvironmentOverridesOnlyWhenSetAndNotEmpty) {
  env_.Set("UMBRAVEL_UPDATE_URL", "http://127.0.0.1:9/feed/");
  // Set but empty is treated like unset, so the file's abcd stays in force below.
  env_.Set("UMBRAVEL_UPDATE_PUBLIC_KEY", "");
  const update::Config config = Load("url=https://file.test\npublic_key=abcd\n");
  EXPECT_EQ(config.url, "http://127.0.0.1:9/feed");
  EXPECT_EQ(config.public_key, "abcd");
  env_.Set("UMBRAVEL_UPDATE_PUBLIC_KEY", "ef01");
  // Reads the update.ini that Load wrote above again, now with a variable that is not empty.
  EXPECT_EQ(update::LoadConfig(dir_.path()).public_key, "ef01");
}

TEST_F(LoadConfigTest, CaFileFromTheFileIsTakenFromTheGameFolder) {
  EXPECT_EQ(Load("ca_file = certs/ca.pem\n").ca_file, dir_.path() + "/certs/ca.pem");
  EXPECT_EQ(Load("ca_file=/etc/publisher/ca.pem\n").ca_file, "/etc/publisher/ca.pem");
  // An empty value clears the path; it is not joined to the folder, which would give the folder
  // itself.
  EXPECT_EQ(Load("ca_file=/etc/publisher/ca.pem\nca_file=\n").ca_file, "");
}

TEST_F(LoadConfigTest, CaFileFromTheEnvironmentIsUsedAsGiven) {
  env_.Set("UMBRAVEL_UPDATE_CA_FILE", "/tmp/other-ca.pem");
  EXPECT_EQ(Load("ca_file=certs/ca.pem\n").ca_file, "/tmp/other-ca.pem");
}

TEST(ParseRate, BytesPerSecondWithBinaryUnits) {
  const struct {
    const char* text;
    bool ok;
    uint64_t rate;
  } cases[] = {
      {"0", true, 0},
      {"500", true, 500},
      {"64K", true, 64 << 10},
      {"2m", true, 2 << 20},
      {"1G", true, 1ull << 30},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},  // past 2^64 - 1
      {"17179869184G", false, 0},          // 2^34 GiB: past 2^64 - 1
      {"", false, 0},
      {"K", false, 0},
      {"2MB", false, 0},
      {"2 M", false, 0},
      {"-1", false, 0},
      {"1.5M", false, 0},
      {"2T", false, 0},
  };
  for (const auto& c : cases) {
    // The rate is compared only on success, so these cases do not fix what a refused text leaves
    // in it. The units shift by 10, 20 and 30 bits: "64K" is 64 * 1024 = 65536.
    uint64_t rate = 0;
    EXPECT_EQ(update::ParseRate(c.text, rate), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rate, c.rate) << c.text;
    }
  }
}

TEST_F(LoadConfigTest, MaxRateFromTheFileTheVariableWinsAndABadValueIsIgnoredAndSaid) {
  EXPECT_EQ(Load("").max_rate, 0u);
  EXPECT_EQ(Load("max_rate = 2M\n").max_rate, 2u << 20);
  env_.Set("UMBRAVEL_UPDATE_MAX_RATE", "512K");
  EXPECT_EQ(Load("max_rate=2M\n").max_rate, 512u << 10);
  env_.Set("UMBRAVEL_UPDATE_MAX_RATE", "fast");
  env_.Set("UMBRAVEL_UPDATE_PUBLIC_KEY", "ab");  // so the rate's line is the only one
  const update::Config config = Load("max_rate=2M\n");
  // The bad variable falls back to the file's 2M, which is 2097152, and not to the default of 0.
  EXPECT_EQ(config.max_rate, 2u << 20);
  EXPECT_EQ(config.notices, (std::vector<std::string>{
                                "update: UMBRAVEL_UPDATE_MAX_RATE: max_rate \"fast\" is not a rate "
                                "(bytes per second, with K, M or G): ignored"}));
}

}  // namespace
