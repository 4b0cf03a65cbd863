/*
 * Checks the full SHA-1 digest and the short hash against fixed hexadecimal texts. The first table
 * sends each message through both functions, so one expected digest settles the two results. The
 * second table covers only the short hash, with bytes that a C-string length or a text conversion
 * would change.
 */
#include "lang/hash8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Leading zeros are kept, so a byte of 0x0a gives "0a" and the 20 bytes always give 40 characters.
std::string Hex(const std::array<std::uint8_t, 20>& digest) {
  std::string hex;
  // Room for two digits and the terminator that snprintf adds.
  char two[3];
  for (std::uint8_t byte : digest) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

// Padding adds one marker byte and an 8-byte length: 120 + 9 = 129, one byte more than two 64-byte
// blocks hold, so the last row needs a third.
TEST(Sha1, MatchesPublishedVectorsAndBlockBoundaries) {
  const struct {
    const char* name;
    std::string message;
    const char* digest;
  } cases[] = {
      // The published FIPS 180 examples.
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // Lengths around the padding boundary: 55 fits one final block, 56 needs two.
      {"55 a", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {"56 a", std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {"63 a", std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {"64 a", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {"120 a", std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Lang::Sha1(c.message)), c.digest) << "message: " << c.name;
    // The short hash is the first eight digits of the digest: "a9993e36" for "abc".
    EXPECT_EQ(Lang::Hash8(c.message), std::string(c.digest, 8)) << "message: " << c.name;
  }
}

// Hash8 takes the text's bytes as they are: no terminator, no encoding step. The expected digests
// come from an independent SHA-1 implementation.
TEST(Hash8, HashesRawBytes) {
  const struct {
    const char* name;
    // Built with an explicit length where a NUL is inside; from the bare literal only "a" would
    // arrive.
    std::string text;
    const char* hash;
  } cases[] = {
      {"embedded NUL", std::string("a\0b", 3), "4a3dec2d"},
      {"UTF-8 text", "Portugu\xC3\xAAs \xE2\x9F\xA6x", "9b885eee"},
      {"bytes that are not UTF-8", "\xFF\xFE", "d62636d8"},
      {"an English format", "Checking %s files", "e3093173"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lang::Hash8(c.text), c.hash) << "text: " << c.name;
}

}  // namespace
