#include "tools/publish/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "launcher/platform/durable.h"
#include "launcher/update/feed/hex.h"

namespace publish {
namespace {

constexpr size_t kSeedBytes = crypto_sign_SEEDBYTES;
constexpr size_t kLongestKeyFile = 512;  // 128 digits and any white space around them

bool SodiumReady(std::string& error) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) error = "libsodium could not start";
  return ready;
}

// The hexadecimal text as bytes, written straight into `out` so that no copy of a secret is
// left in a heap buffer. False unless the text holds exactly `count` bytes.
bool HexToBytes(const char* text, size_t length, uint8_t* out, size_t count) {
  size_t digits = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0 || digits / 2 >= count) return false;
    out[digits / 2] = static_cast<uint8_t>(digits % 2 == 0 ? value << 4 : out[digits / 2] | value);
    ++digits;
  }
  return digits == count * 2;
}

// Reads a small file into `buffer`; false with a message naming the path.
bool ReadSmallFile(const std::string& path, char* buffer, size_t capacity, size_t& length,
                   std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the key file " + path + ": " + std::strerror(errno);
    return false;
  }
  length = 0;
  ssize_t got = 0;
  while (length < capacity && (got = read(fd, buffer + length, capacity - length)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    length += static_cast<size_t>(got);
  }
  const int saved = errno;
  close(fd);
  if (got < 0) {
    error = "cannot read the key file " + path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

std::string RefusalToReplace(const std::string& path) {
  return "will not replace the existing key file " + path;
}

// Creates `path` new with `mode` and writes `text` into it, flushed; an existing file (or a link)
// is refused, and a file that could not be written whole is removed.
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode,
                  std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = errno == EEXIST ? RefusalToReplace(path)
                            : "cannot create the key file " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // A short write leaves its errno (EIO when the disk gave none); a whole one must also be flushed.
  const int failure =
      written == text.size() ? platform::FlushFile(fd) : (errno != 0 ? errno : EIO);
  close(fd);
  if (failure == 0) return true;
  unlink(path.c_str());
  error = "cannot write the key file " + path + ": " + std::strerror(failure);
  return false;
}

// False, naming it, when either destination is taken (a dangling link counts: the secret's
// exclusive create would refuse it too), or when both name the same file.
bool BothDestinationsFree(const KeyFiles& files, std::string& error) {
  namespace fs = std::filesystem;
  for (const std::string* path : {&files.secret, &files.public_key}) {
    std::error_code ec;  // a path that cannot be looked at fails where it is created instead
    if (!path->empty() && fs::exists(fs::symlink_status(*path, ec))) {
      error = RefusalToReplace(*path);
      return false;
    }
  }
  std::error_code ec;
  if (!files.public_key.empty() &&
      fs::absolute(files.secret, ec).lexically_normal() ==
          fs::absolute(files.public_key, ec).lexically_normal()) {
    error = "--secret and --public name the same file " + files.secret;
    return false;
  }
  return true;
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(bytes_, sizeof bytes_); }

std::vector<uint8_t> SecretKey::PublicBytes() const {
  // libsodium keeps the public key as the secret key's second half.
  return std::vector<uint8_t>(bytes_ + kSeedBytes, bytes_ + sizeof bytes_);
}

std::string SecretKey::PublicHex() const { return update::ToHex(PublicBytes()); }

std::string SecretKey::SignHex(std::string_view message) const {
  uint8_t signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), bytes_);
  return update::ToHex(signature);
}

bool MakeKeyPair(const std::string& secret_path, std::string& public_hex, std::string& error) {
  if (!SodiumReady(error)) return false;
  SecretKey key;
  uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(public_key, key.data());
  std::string text = update::ToHex(std::span<const uint8_t>(key.data(), 64)) + "\n";
  const bool ok = WriteNewFile(secret_path, text, 0600, error);
  sodium_memzero(text.data(), text.size());
  if (ok) public_hex = key.PublicHex();
  return ok;
}

bool MakeKeyFolders(const std::string& key_path, std::vector<std::string>& made,
                    std::string& error) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(key_path).parent_path();
  // The missing folders, innermost first, found by walking up to the first that exists.
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec));
       p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + it->string() + " for the key: " + std::strerror(errno);
      return false;
    }
    made.push_back(it->string());
  }
  return true;
}

bool WriteKeyFiles(const KeyFiles& files, KeygenResult& result, std::string& error) {
  if (!BothDestinationsFree(files, error) ||
      !MakeKeyFolders(files.secret, result.made_folders, error) ||
      (!files.public_key.empty() &&
       !MakeKeyFolders(files.public_key, result.made_folders, error)) ||
      !MakeKeyPair(files.secret, result.public_hex, error)) {
    return false;
  }
  if (files.public_key.empty() ||
      WriteNewFile(files.public_key, result.public_hex + "\n", 0644, error)) {
    return true;
  }
  // Created by MakeKeyPair just now (it never opens an existing file), so it is ours to remove.
  unlink(files.secret.c_str());
  result.public_hex.clear();
  return false;
}

bool ReadSecretKey(const std::string& path, SecretKey& key, std::string& error) {
  if (!SodiumReady(error)) return false;
  char text[kLongestKeyFile + 1];
  size_t length = 0;
  if (!ReadSmallFile(path, text, sizeof text, length, error)) return false;
  uint8_t public_only[crypto_sign_PUBLICKEYBYTES];
  const bool is_public = length <= kLongestKeyFile &&
                         HexToBytes(text, length, public_only, sizeof public_only);
  const bool is_secret = length <= kLongestKeyFile && HexToBytes(text, length, key.data(), 64);
  sodium_memzero(text, sizeof text);
  if (is_public) {
    error = path + " holds a public key: give the secret key file that keygen wrote";
    return false;
  }
  if (!is_secret) {
    error = path + " is not a secret key file (128 hexadecimal digits)";
    return false;
  }
  SecretKey derived;
  uint8_t derived_public[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_seed_keypair(derived_public, derived.data(), key.data());
  if (sodium_memcmp(derived.data(), key.data(), 64) != 0) {
    error = path + " is damaged: its public half does not belong to its secret half";
    return false;
  }
  return true;
}

bool ParsePublicKey(std::string_view text, const std::string& what, std::vector<uint8_t>& key,
                    std::string& error) {
  if (!update::FromHex(text, key) || key.size() != crypto_sign_PUBLICKEYBYTES) {
    error = what + " is not a public key (64 hexadecimal digits)";
    return false;
  }
  return true;
}

bool ReadPublicKeyFile(const std::string& path, std::vector<uint8_t>& key, std::string& error) {
  char text[kLongestKeyFile + 1];
  size_t length = 0;
  if (!ReadSmallFile(path, text, sizeof text, length, error)) return false;
  if (length > kLongestKeyFile) length = sizeof text;  // too long: let the parser refuse it
  return ParsePublicKey(std::string_view(text, length), path, key, error);
}

bool OthersCanRead(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace publish
