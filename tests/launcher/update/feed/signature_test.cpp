/*
 * Checks VerifyEd25519 with published vectors, with altered messages, signatures and keys, with
 * wrong lengths, and with eight threads calling at once. The vectors are kept as hex, which Bytes
 * and Text decode. Refusals come with one of two messages: kMalformed when a length is wrong,
 * kWrong when the lengths are right but the signature does not verify. The fixture sets English
 * because both are compared word for word.
 */
#include "launcher/update/feed/signature.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lang/lang.h"
#include "launcher/update/feed/hex.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // gtest's ASSERT macros work only in functions that return void, so bad hex is reported here and
  // the function still returns what it has.
  EXPECT_TRUE(update::FromHex(hex, bytes)) << hex;
  return bytes;
}

std::string Text(const std::string& hex) {
  const std::vector<uint8_t> bytes = Bytes(hex);
  // Built from a range, not a C string, so a message may hold any byte, zero included.
  return std::string(bytes.begin(), bytes.end());
}

// RFC 8032, section 7.1, tests 1 to 3: public key, message and signature.
struct Vector {
  // All three fields are hex: 64 digits for the 32-byte key, 128 for the 64-byte signature, and
  // possibly none for the message.
  const char* key;
  const char* message;
  const char* signature;
};
const Vector kRfc8032[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf"
     "9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f"
     "11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984"
     "dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

const char* const kMalformed = "the update list's signature is malformed";
const char* const kWrong = "the update list's signature is wrong: not installing";

class VerifyEd25519Test : public ::testing::Test {
 protected:
  void SetUp() override { Lang::SetCurrent("en"); }
};

TEST_F(VerifyEd25519Test, AcceptsTheRfc8032Vectors) {
  for (const Vector& v : kRfc8032) {
    std::string error;
    EXPECT_TRUE(update::VerifyEd25519(Text(v.message), Bytes(v.signature), Bytes(v.key), error))
        << "message " << v.message << ": " << error;
  }
}

TEST_F(VerifyEd25519Test, RefusesChangedMessagesSignaturesAndKeys) {
  const Vector& v = kRfc8032[2];
  const std::string message = Text(v.message);
  const std::vector<uint8_t> signature = Bytes(v.signature);
  const std::vector<uint8_t> key = Bytes(v.key);
  std::vector<uint8_t> flipped = signature;
  // Byte 10 lies in the first half of the signature, which encodes the point R. The length stays
  // 64, so the refusal must come from verification.
  flipped[10] ^= 0x01;
  // Each case keeps a 64-byte signature and a 32-byte key, as a wrong length would give kMalformed
  // instead.
  const struct {
    const char* name;
    std::string message;
    std::vector<uint8_t> signature, key;
  } cases[] = {
      {"another message", message + "!", signature, key},
      {"one bit of the signature flipped", message, flipped, key},
      {"another signer's key", message, signature, Bytes(kRfc8032[1].key)},
      {"a signature of zeros", message, std::vector<uint8_t>(64, 0), key},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(update::VerifyEd25519(c.message, c.signature, c.key, error)) << c.name;
    EXPECT_EQ(error, kWrong) << c.name;
  }
}

TEST_F(VerifyEd25519Test, RefusesWrongLengthsWithoutVerifying) {
  const Vector& v = kRfc8032[0];
  std::vector<uint8_t> signature = Bytes(v.signature);
  std::vector<uint8_t> key = Bytes(v.key);
  const struct {
    const char* name;
    size_t signature_bytes, key_bytes;
  } cases[] = {{"63-byte signature", 63, 32}, {"65-byte signature", 65, 32},
               {"31-byte key", 64, 31},       {"33-byte key", 64, 33},
               {"nothing at all", 0, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> s = signature;
    std::vector<uint8_t> k = key;
    // resize cuts bytes off the end or adds zeros there. The signature and key come from a vector
    // that verifies with this message, so the length is the only reason left to refuse.
    s.resize(c.signature_bytes);
    k.resize(c.key_bytes);
    std::string error;
    EXPECT_FALSE(update::VerifyEd25519("", s, k, error)) << c.name;
    EXPECT_EQ(error, kMalformed) << c.name;
  }
}

// Each test runs in a process of its own, so these are the process's first calls.
TEST_F(VerifyEd25519Test, ConcurrentFirstCallsAllSucceed) {
  const Vector& v = kRfc8032[1];
  const std::string message = Text(v.message);
  const std::vector<uint8_t> signature = Bytes(v.signature);
  const std::vector<uint8_t> key = Bytes(v.key);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The threads share only constant inputs and the atomic counter, and each has its own error
    // string. Capturing by reference works because they are all joined before these locals go
    // away.
    threads.emplace_back([&] {
      std::string error;
      if (update::VerifyEd25519(message, signature, key, error)) ++good;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

}  // namespace
