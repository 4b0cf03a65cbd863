/*
 * Compares Sha256 with libsodium and with itself when the input is split differently, then checks
 * the hashing of files. Sha256PathTest runs each of its tests twice, with the portable compression
 * and with the accelerated one, through a static switch that SetUp sets and TearDown puts back.
 * Sha256FileTest writes its inputs to a temporary folder and checks digests, progress calls and
 * failures.
 */
#include "launcher/update/feed/sha256.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>
#include <vector>

#include "launcher/update/feed/hex.h"
#include "tests/support/temp_dir.h"

namespace {

using update::Sha256;
using update::Sha256Hex;

const char* const kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// libsodium's SHA-256, the oracle our own is compared with.
std::string SodiumSha256(const std::string& bytes) {
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return update::ToHex(digest);
}

std::string RandomBytes(std::mt19937& random, size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// `piece` must be above 0, or the loop would not advance. The last piece is cut to what remains:
// 1000 bytes in pieces of 65 make fifteen full pieces and one of 25.
std::string InPieces(const std::string& bytes, size_t piece) {
  Sha256 hash;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    hash.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return hash.HexDigest();
}

// Every test runs on each compression path: the portable code and, where the processor has
// them, its SHA-256 instructions. The standard's examples, and the paths against each other, are
// in sha256_paths_test.cpp.
class Sha256PathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when the library is already initialized, so only a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    const bool portable = GetParam();
    if (!portable && !Sha256::AcceleratedAvailable()) {
      GTEST_SKIP() << "this processor or build has no accelerated SHA-256 path";
    }
    Sha256::ForcePortableForTests(portable);
    // Confirms that the switch took effect. Otherwise a run listed as accelerated could pass on
    // the portable code.
    if (portable) {
      ASSERT_STREQ(Sha256::PathName(), "portable");
    } else {
      ASSERT_STRNE(Sha256::PathName(), "portable");
    }
  }
  void TearDown() override { Sha256::ForcePortableForTests(false); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Sha256PathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Portable" : "Accelerated";
                         });

TEST_P(Sha256PathTest, PiecesOfAnySizeGiveTheWholesDigest) {
  std::mt19937 random(7);
  const std::string bytes = RandomBytes(random, 1000);
  const std::string whole = Sha256Hex(bytes);
  // SHA-256 works on blocks of 64 bytes, so these sizes fall just below, on and just above a
  // block, besides single bytes.
  for (const size_t piece : {1, 63, 64, 65}) {
    EXPECT_EQ(InPieces(bytes, piece), whole) << "pieces of " << piece;
  }
  // Pieces that move the buffered count through every value.
  Sha256 hash;
  size_t at = 0;
  for (size_t piece = 0; at < bytes.size(); ++piece) {
    // The first piece is empty, so an Update of zero bytes is covered too. Pieces of 0 to 44 bytes
    // add up to 990, and the next is cut to the last 10.
    const size_t n = std::min(piece % 130, bytes.size() - at);
    hash.Update(bytes.data() + at, n);
    at += n;
  }
  EXPECT_EQ(hash.HexDigest(), whole);
}

TEST_P(Sha256PathTest, MatchesLibsodiumForEveryLengthUpToAThousand) {
  std::mt19937 random(20240601);
  // Padding needs at least 9 bytes, so 55 bytes still fit one block and 56 need a second. The
  // fixed seed makes a failing length and round repeatable.
  for (size_t length = 0; length <= 1000; ++length) {
    for (int round = 0; round < 4; ++round) {
      const std::string bytes = RandomBytes(random, length);
      ASSERT_EQ(Sha256Hex(bytes), SodiumSha256(bytes)) << "length " << length << " round " << round;
    }
  }
}

TEST_P(Sha256PathTest, MatchesLibsodiumOnLargeInputsAtOddAddresses) {
  std::mt19937 random(99);
  const std::string bytes = RandomBytes(random, (3 << 20) + 17);
  for (const size_t offset : {0, 1, 3, 8}) {
    // The view moves the start address without copying, so Sha256Hex reads from the shifted
    // address itself, while libsodium gets a copy.
    const std::string_view part = std::string_view(bytes).substr(offset);
    EXPECT_EQ(Sha256Hex(part), SodiumSha256(std::string(part))) << "offset " << offset;
  }
}

class Sha256FileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    testing_support::WriteText(path, bytes);
    return path;
  }
  // gtest builds a new fixture object for each test, so tests do not share a folder.
  testing_support::TempDir dir_;
};

TEST_F(Sha256FileTest, HashesTheFileAndReportsBytesAfterEveryChunk) {
  std::mt19937 random(5);
  const std::string bytes = RandomBytes(random, (5 << 20) / 2);  // 2.5 MiB: three chunks
  const std::string path = Write("data.bin", bytes);
  std::vector<uint64_t> reported;
  const std::string digest = update::Sha256File(path, [&](uint64_t total) {
    reported.push_back(total);
    return true;
  });
  EXPECT_EQ(digest, Sha256Hex(bytes));
  // These are running totals, not chunk sizes: 1048576, 2097152, then 2621440 after the final half
  // chunk.
  EXPECT_EQ(reported, (std::vector<uint64_t>{1 << 20, 2 << 20, (5 << 20) / 2}));
  EXPECT_EQ(update::Sha256File(path), digest);
}

TEST_F(Sha256FileTest, GivesNoDigestWhenCancelledOrUnreadable) {
  const std::string path = Write("data.bin", "some bytes");
  int calls = 0;
  // The callback counts its call and returns false, which cancels. The digest is withheld even
  // though the file's ten bytes fit in the first chunk.
  EXPECT_EQ(update::Sha256File(path, [&](uint64_t) { return ++calls, false; }), "");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(update::Sha256File(dir_ / "missing.bin"), "");
  EXPECT_EQ(update::Sha256File(dir_.path()), "");  // a folder opens but cannot be read
  // An empty file is not a failure and has a digest, so callers can tell it from the empty result
  // above.
  EXPECT_EQ(update::Sha256File(Write("empty.bin", "")), kEmptyDigest);
}

}  // namespace
