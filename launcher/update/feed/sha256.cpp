/*
 * Hashes bytes by gathering them into 64-byte blocks and folding each block into an eight-word
 * state. Update sends input to CompressBlocks, which calls whichever compression function Active
 * holds, so all hashers in the process share that one choice. HexDigest runs its padding through
 * Update as well, then prints the state. Sha256Hex and Sha256File each drive a hasher of their
 * own: construct, Update until the input ends, HexDigest once.
 */
#include "launcher/update/feed/sha256.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/platform/processor.h"
#include "launcher/update/feed/sha256_compress.h"

#ifdef UMBRAVEL_SHA256_SHANI
#include <cpuid.h>
#endif

namespace update {
namespace sha256_internal {

// The header's extern declaration gives this const table external linkage, so the accelerated
// compressions can load it too; without it the name would be local to this file.
alignas(16) const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

uint32_t LoadBigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint32_t SmallSigma0(uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
uint32_t SmallSigma1(uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }
uint32_t BigSigma0(uint32_t x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
uint32_t BigSigma1(uint32_t x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
uint32_t Choose(uint32_t e, uint32_t f, uint32_t g) { return g ^ (e & (f ^ g)); }
uint32_t Majority(uint32_t a, uint32_t b, uint32_t c) { return (a & b) | (c & (a | b)); }

// One round with the working variables renamed instead of shifted: only d and h change, and
// the caller rotates the argument order, which saves eight moves per round.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                  uint32_t g, uint32_t& h, uint32_t constant_plus_word) {
  const uint32_t t1 = h + BigSigma1(e) + Choose(e, f, g) + constant_plus_word;
  d += t1;
  h = t1 + BigSigma0(a) + Majority(a, b, c);
}

void CompressOne(uint32_t state[8], const uint8_t* data) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(data + 4 * i);
  for (int i = 16; i < 64; ++i) {
    // Each later word mixes four earlier ones, so the array must be filled in ascending order:
    // w[16] comes from w[14], w[9], w[1] and w[0].
    w[i] = SmallSigma1(w[i - 2]) + w[i - 7] + SmallSigma0(w[i - 15]) + w[i - 16];
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  const uint32_t* k = kRoundConstants;
  // After eight rounds the names have gone once round and each variable is back in its own place,
  // which is why the loop steps by eight.
  for (int i = 0; i < 64; i += 8) {
    Round(a, b, c, d, e, f, g, h, k[i] + w[i]);
    Round(h, a, b, c, d, e, f, g, k[i + 1] + w[i + 1]);
    Round(g, h, a, b, c, d, e, f, k[i + 2] + w[i + 2]);
    Round(f, g, h, a, b, c, d, e, k[i + 3] + w[i + 3]);
    Round(e, f, g, h, a, b, c, d, k[i + 4] + w[i + 4]);
    Round(d, e, f, g, h, a, b, c, k[i + 5] + w[i + 5]);
    Round(c, d, e, f, g, h, a, b, k[i + 6] + w[i + 6]);
    Round(b, c, d, e, f, g, h, a, k[i + 7] + w[i + 7]);
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

}  // namespace

void CompressPortable(uint32_t state[8], const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) CompressOne(state, data);
}

}  // namespace sha256_internal

namespace {

using Compress = void (*)(uint32_t*, const uint8_t*, size_t);

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr size_t kFileChunk = 1048576;

#ifdef UMBRAVEL_SHA256_SHANI
constexpr const char* kAcceleratedName = "sha-ni";

// Asked of the processor itself (CPUID): not every compiler's __builtin_cpu_supports knows "sha".
bool ShaNiSupported() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // These bits are taken out before the next query, which overwrites all four registers.
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b & (1u << 29)) != 0;
  return sha && ssse3 && sse41;
}
#elif defined(UMBRAVEL_SHA256_ARMV8)
constexpr const char* kAcceleratedName = "armv8";
#endif

Compress Preferred() {
#if defined(UMBRAVEL_SHA256_SHANI)
  if (ShaNiSupported()) return sha256_internal::CompressShaNi;
#elif defined(UMBRAVEL_SHA256_ARMV8)
  // An ARM processor's features are the system's to tell: the platform layer asks it.
  if (platform::ProcessorHasArmSha2()) return sha256_internal::CompressArmv8;
#endif
  return sha256_internal::CompressPortable;
}

// Chosen on first use; only the tests' switch changes it afterwards.
std::atomic<Compress>& Active() {
  static std::atomic<Compress> active{Preferred()};
  return active;
}

void CompressBlocks(uint32_t* state, const uint8_t* data, size_t blocks) {
  // Relaxed order is enough: the pointer leads to code, and no other data is published through it.
  Active().load(std::memory_order_relaxed)(state, data, blocks);
}

}  // namespace

Sha256::Sha256() { std::memcpy(state_, kInitialState, sizeof state_); }

void Sha256::Update(const void* data, size_t length) {
  // An empty input may come with a null pointer, which memcpy must not be given.
  if (length == 0) return;
  const auto* in = static_cast<const uint8_t*>(data);
  length_ += length;
  // With 60 bytes held and 100 given, 4 complete the held block, 64 are compressed straight from
  // the input and 32 are kept.
  if (buffered_ > 0) {
    const size_t take = std::min<size_t>(length, sizeof block_ - buffered_);
    std::memcpy(block_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    length -= take;
    // Leaving here keeps the partly filled block: the code below would set buffered_ to the 0
    // bytes left over.
    if (buffered_ < sizeof block_) return;
    CompressBlocks(state_, block_, 1);
    buffered_ = 0;
  }
  const size_t whole_blocks = length / 64;
  if (whole_blocks > 0) CompressBlocks(state_, in, whole_blocks);
  in += whole_blocks * 64;
  length -= whole_blocks * 64;
  if (length > 0) std::memcpy(block_, in, length);
  buffered_ = length;
}

// Passes by the buffer and the byte count, so the length HexDigest encodes does not include this
// block.
void Sha256::Block(const uint8_t* block) { CompressBlocks(state_, block, 1); }

std::string Sha256::HexDigest() {
  // Taken before the padding, since Update counts those bytes in length_ too.
  const uint64_t bits = length_ * 8;
  static const uint8_t kPadding[64] = {0x80};
  Update(kPadding, 1);
  // Zeros up to 56 bytes of a block leave room for the 8 length bytes. After a 3-byte message and
  // the 0x80, 4 are held and 52 zeros follow; after 60 bytes, 61 are held and 59 zeros run on into
  // a second block.
  Update(kPadding + 1, (56 + 64 - buffered_) % 64);
  uint8_t encoded_length[8];
  for (int i = 0; i < 8; ++i) encoded_length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(encoded_length, sizeof encoded_length);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (int i = 0; i < 64; ++i) hex[i] = kDigits[(state_[i / 8] >> (28 - 4 * (i % 8))) & 0xF];
  return hex;
}

const char* Sha256::PathName() {
#if defined(UMBRAVEL_SHA256_SHANI) || defined(UMBRAVEL_SHA256_ARMV8)
  if (Active().load() != sha256_internal::CompressPortable) return kAcceleratedName;
#endif
  return "portable";
}

// Asks the processor afresh instead of reading Active, so forcing the portable path does not
// change the answer.
bool Sha256::AcceleratedAvailable() { return Preferred() != sha256_internal::CompressPortable; }

void Sha256::ForcePortableForTests(bool portable) {
  Active().store(portable ? sha256_internal::CompressPortable : Preferred());
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.HexDigest();
}

std::string Sha256File(const std::string& path, const std::function<bool(uint64_t)>& progress) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return "";
  // The chunk is larger than stdio's buffer, so reads go straight into it.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  // A small file needs no mebibyte of memory: a game has thousands of them.
  struct stat info;
  const bool sized = fstat(fileno(file.get()), &info) == 0 && info.st_size >= 0;
  // The extra byte lets the first read of a small regular file meet its end, and gives an empty
  // file a buffer of 1 byte: a 10-byte file gets 11.
  const size_t chunk_size =
      sized ? std::min<uint64_t>(kFileChunk, static_cast<uint64_t>(info.st_size) + 1) : kFileChunk;
  const std::unique_ptr<uint8_t[]> chunk(new uint8_t[chunk_size]);
  Sha256 hash;
  uint64_t total = 0;
  for (;;) {
    const size_t got = std::fread(chunk.get(), 1, chunk_size, file.get());
    if (got == 0) break;
    hash.Update(chunk.get(), got);
    total += got;
    if (progress && !progress(total)) return "";
  }
  // fread returns 0 for an error as for the end, and a digest of only part of the file must not
  // pass for the whole.
  if (std::ferror(file.get())) return "";
  return hash.HexDigest();
}

}  // namespace update
