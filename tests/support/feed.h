// Update feeds for the update service's tests: the archives, latest.json, its signature and the
// gzip file index that a publisher puts on a server, written into a folder from a list of game
// releases. Archives are written by Python's zipfile (an independent writer); signatures by
// libsodium. Used on the test's own thread, before a server serves the folder.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// One version of the game: every file it holds, by relative path.
struct Release {
  int version = 0;
  std::map<std::string, std::string> files;
  std::string note;
  std::set<std::string> executables;  // paths of `files` written with the execute bit
};

// An Ed25519 key pair, the public half in hexadecimal as update.ini wants it.
struct SigningKey {
  std::string secret;  // 64 raw bytes
  std::string public_hex;
};
SigningKey KeyFromSeed(uint8_t seed);
std::string SignHex(const SigningKey& key, const std::string& message);

struct FeedOptions {
  int64_t issued = 0;                // 0: no stamp
  const SigningKey* key = nullptr;   // signs latest.json when given
  bool full = true;                  // a full install of the first release
  bool files_index = true;           // files.txt.gz for repairs
  bool zip64 = false;                // archives with zip64 records everywhere
  bool index_modes = true;           // the file index's fifth field (the execute bit), as the
                                     // publisher writes it; false: an index from before it
};

// What a feed holds, for the tests' expectations.
struct FeedArchive {
  std::string file;
  std::string sha256;
  uint64_t size = 0;
};
struct Feed {
  std::string list;                          // latest.json's text
  std::map<std::string, FeedArchive> archives;  // by file name
};

// Writes into `folder`: "full-<v>.zip" with every file of the first release (when
// options.full), "patch-<v>.zip" for each later release with its new and changed files and a
// ".update/deleted.txt" of the removed ones (a release's executables with mode 0755, the rest
// 0644), "files.txt.gz" listing the last release's files with the archive that last wrote each,
// "latest.json", and "latest.json.sig" when signed.
bool WriteFeed(const std::string& folder, const std::vector<Release>& releases,
               const FeedOptions& options, Feed& feed, std::string& error);

// Signs `list` and writes it with its signature as latest.json and latest.json.sig.
void WriteSignedList(const std::string& folder, const std::string& list, const SigningKey& key);

// Writes every file of `release` into `folder` (a game folder at that version) with VERSION;
// its executables get the execute bit.
void WriteRelease(const std::string& folder, const Release& release);

}  // namespace testing_support
