// The accelerated SHA-256 compression (x86's SHA extensions or ARMv8's SHA-2 instructions,
// whichever this build and processor have) against the portable one, and each against the
// standard's examples. It needs only gtest and the SHA-256 sources, so the arm64 cross build
// (tests/arm64) runs it as it is under qemu, where the ARMv8 path is the accelerated one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "launcher/update/feed/sha256.h"

namespace {

using update::Sha256;
using update::Sha256Hex;

enum class Path { kPortable, kAccelerated };

// Names the case in gtest's and CTest's lists.
void PrintTo(Path path, std::ostream* out) {
  *out << (path == Path::kPortable ? "portable" : "accelerated");
}

std::string RandomBytes(std::mt19937& random, size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The digest of `bytes` on one path, given in pieces of `piece` bytes (0: all at once).
std::string DigestOn(Path path, std::string_view bytes, size_t piece = 0) {
  Sha256::ForcePortableForTests(path == Path::kPortable);
  Sha256 hash;
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    hash.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  std::string digest = hash.HexDigest();
  Sha256::ForcePortableForTests(false);
  return digest;
}

// The path this processor should get, by a witness other than the code under test: the test's
// environment (the arm64 cross run names the path of the processor qemu emulates, since
// /proc/cpuinfo there is the host's) or the kernel's list of the processor's features.
std::string ExpectedPath() {
  if (const char* named = std::getenv("UMBRAVEL_EXPECT_SHA256_PATH")) return named;
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0 && line.rfind("Features", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    const std::set<std::string> features{std::istream_iterator<std::string>(words), {}};
    if (features.count("sha_ni") && features.count("ssse3") && features.count("sse4_1")) {
      return "sha-ni";
    }
    return features.count("sha2") ? "armv8" : "portable";
  }
  return "";
}

TEST(Sha256PathChoiceTest, ChoosesTheProcessorsInstructionsWhenItHasThem) {
  const std::string expected = ExpectedPath();
  if (expected.empty()) GTEST_SKIP() << "nothing here says which instructions the processor has";
  EXPECT_EQ(Sha256::PathName(), expected);
  EXPECT_EQ(Sha256::AcceleratedAvailable(), expected != "portable");
}

// Each case on each path: the standard's examples (FIPS 180-2, appendix B, and the empty string).
class Sha256ExamplesTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::kAccelerated && !Sha256::AcceleratedAvailable()) {
      GTEST_SKIP() << "this processor or build has no accelerated SHA-256 path";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, Sha256ExamplesTest,
                         ::testing::Values(Path::kPortable, Path::kAccelerated),
                         [](const ::testing::TestParamInfo<Path>& param) {
                           return param.param == Path::kPortable ? "Portable" : "Accelerated";
                         });

TEST_P(Sha256ExamplesTest, GivesTheStandardsExampleDigests) {
  struct Case {
    const char* name;
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(DigestOn(GetParam(), c.message), c.digest) << c.name;
}

// The accelerated path against the portable one, which the examples above check.
class Sha256PathsAgreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Sha256::AcceleratedAvailable()) {
      GTEST_SKIP() << "this processor or build has no accelerated SHA-256 path";
    }
  }
};

// Every length up to a thousand bytes covers every way the padding can fall: within the last
// block, filling it, and spilling into one more.
TEST_F(Sha256PathsAgreeTest, ForEveryLengthUpToAThousand) {
  std::mt19937 random(20240611);
  for (size_t length = 0; length <= 1000; ++length) {
    for (int round = 0; round < 3; ++round) {
      const std::string bytes = RandomBytes(random, length);
      ASSERT_EQ(DigestOn(Path::kAccelerated, bytes), DigestOn(Path::kPortable, bytes))
          << "length " << length << " round " << round;
    }
  }
}

// Whole blocks are compressed straight from the caller's bytes, at any address.
TEST_F(Sha256PathsAgreeTest, AtEveryOffsetWithinAVector) {
  std::mt19937 random(31);
  const std::string bytes = RandomBytes(random, 4096 + 16);
  for (size_t offset = 0; offset < 16; ++offset) {
    const std::string_view part = std::string_view(bytes).substr(offset, 4096 + offset % 7);
    ASSERT_EQ(DigestOn(Path::kAccelerated, part), DigestOn(Path::kPortable, part))
        << "offset " << offset;
  }
}

// Pieces of every size to 130 move the buffered count through every value, so blocks are
// compressed both from the hasher's buffer and from the input, one and many at a time.
TEST_F(Sha256PathsAgreeTest, InPiecesOfEverySize) {
  std::mt19937 random(77);
  const std::string bytes = RandomBytes(random, 2000);
  const std::string expected = DigestOn(Path::kPortable, bytes);
  for (size_t piece = 1; piece <= 130; ++piece) {
    ASSERT_EQ(DigestOn(Path::kAccelerated, bytes, piece), expected) << "pieces of " << piece;
  }
}

// A long run of blocks in one call: the state carried from block to block in registers.
TEST_F(Sha256PathsAgreeTest, OnSeveralMebibytes) {
  std::mt19937 random(5);
  const std::string bytes = RandomBytes(random, (3 << 20) + 17);
  EXPECT_EQ(DigestOn(Path::kAccelerated, bytes), DigestOn(Path::kPortable, bytes));
}

}  // namespace
