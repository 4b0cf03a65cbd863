// The publisher's Ed25519 keys: making a pair, reading the secret key file, signing the update
// list. The secret key lives only in its file (mode 0600) and in a SecretKey, which wipes itself;
// it is never printed or logged. Called from the tool's commands on its only thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

// libsodium's 64-byte Ed25519 secret key (the seed, then the public key). Zeroed when it dies.
class SecretKey {
 public:
  SecretKey() = default;
  ~SecretKey();
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;

  // The matching public key as the 64 hexadecimal digits that update.ini takes.
  std::string PublicHex() const;
  std::vector<uint8_t> PublicBytes() const;
  // The detached signature of `message` as 128 lower-case hexadecimal digits.
  std::string SignHex(std::string_view message) const;

  uint8_t* data() { return bytes_; }

 private:
  uint8_t bytes_[64] = {};
};

// Makes a new key pair, writes the secret key as hexadecimal text to `secret_path` (created new
// with mode 0600; an existing file is never replaced) and gives the public key's hexadecimal text.
bool MakeKeyPair(const std::string& secret_path, std::string& public_hex, std::string& error);

// Makes the folders of `key_path` that do not exist yet, each with mode 0700 (only the owner
// may list or enter the folder that holds the secret key), and appends the ones it made to
// `made`, outermost first. A folder that exists is left as it is.
bool MakeKeyFolders(const std::string& key_path, std::vector<std::string>& made,
                    std::string& error);

// What keygen writes: the secret key file and, unless `public_key` is empty, a file holding the
// public key's hexadecimal text and a line feed.
struct KeyFiles {
  std::string secret;
  std::string public_key;
};

struct KeygenResult {
  std::string public_hex;
  std::vector<std::string> made_folders;  // outermost first, as MakeKeyFolders gives them
};

// Makes a new key pair and writes both files, or leaves neither: a public key file that matches
// no secret would make every player's update fail, and a secret without its public key file
// would make the next keygen refuse. Both destinations are looked at before anything is
// written (an existing file or link is never replaced); then the missing folders of both are
// made (MakeKeyFolders), the secret is written (mode 0600) and the public key (mode 0644). When
// the public key cannot be written the secret just written is removed again.
bool WriteKeyFiles(const KeyFiles& files, KeygenResult& result, std::string& error);

// Reads a secret key file written by MakeKeyPair and checks that its halves belong together.
bool ReadSecretKey(const std::string& path, SecretKey& key, std::string& error);

// A public key given as text (64 hexadecimal digits; white space allowed), or read from a file
// holding such text. The messages name `what` ("--public-key", a path).
bool ParsePublicKey(std::string_view text, const std::string& what, std::vector<uint8_t>& key,
                    std::string& error);
bool ReadPublicKeyFile(const std::string& path, std::vector<uint8_t>& key, std::string& error);

// Whether the file can be read by anyone but its owner (the tool warns about such a secret key).
bool OthersCanRead(const std::string& path);

}  // namespace publish
