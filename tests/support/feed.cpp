/*
 * Builds a feed folder from a list of releases taken in vector order: the first is the base, and
 * each later one is compared with its predecessor. WriteFeed drives the rest, and every archive it
 * makes leaves its name, digest and size in the Feed map. ListJson only reads that map, so the
 * archives and the gzip index have to exist before the list is built, and signing comes last
 * because it covers the finished text. Notes, names and paths go into the JSON and the
 * tab-separated index as they are, so they must not hold characters with a meaning there.
 */
#include "tests/support/feed.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/sha256.h"
#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

std::string Gzip(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own wrapper.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst case for this stream, so the single deflate call with Z_FINISH
  // below can finish without a loop that grows the buffer.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string ArchiveJson(const FeedArchive& a) {
  return "{\"file\": \"" + a.file + "\", \"sha256\": \"" + a.sha256 +
         "\", \"size\": " + std::to_string(a.size) + "}";
}

bool AddArchive(const std::string& folder, const std::string& name,
                const std::vector<PyEntry>& entries, const FeedOptions& options, Feed& feed,
                std::string& error) {
  const std::string path = folder + "/" + name;
  PyZipOptions zip;
  zip.zip64 = options.zip64;
  if (!WritePythonZip(path, entries, zip, error)) return false;
  // The size and digest can only come from the finished file, since another program lays out the
  // zip. When writing fails, the function has already returned and `feed` has no entry for the
  // archive.
  const std::string bytes = ReadBytes(path);
  feed.archives[name] = {name, update::Sha256Hex(bytes), bytes.size()};
  return true;
}

PyEntry FileEntry(const Release& release, const std::string& path, const std::string& bytes) {
  // The modes carry the regular-file type bits (0100000) besides the permissions, as a Unix
  // st_mode does.
  return {path, bytes, 8, release.executables.count(path) ? 0100755u : 0100644u};
}

// Every file of `release`.
std::vector<PyEntry> FullEntries(const Release& release) {
  std::vector<PyEntry> entries;
  for (const auto& [path, bytes] : release.files) entries.push_back(FileEntry(release, path, bytes));
  return entries;
}

// New and changed files of `to` against `from`, and ".update/deleted.txt" of removed ones.
std::vector<PyEntry> PatchEntries(const Release& from, const Release& to) {
  std::vector<PyEntry> entries;
  std::string deleted;
  for (const auto& [path, bytes] : to.files) {
    // Unchanged files stay out of the patch. From {a: "1", b: "2"} to {a: "1", c: "3"} the result
    // is an entry for c and a deleted list of "b\n". FileIndex applies the same comparison of
    // bytes to find a file's archive, so the two must change together.
    const auto old = from.files.find(path);
    if (old == from.files.end() || old->second != bytes) entries.push_back(FileEntry(to, path, bytes));
  }
  for (const auto& [path, bytes] : from.files) {
    if (!to.files.count(path)) deleted += path + "\n";
  }
  if (!deleted.empty()) entries.push_back({".update/deleted.txt", deleted, 8});
  return entries;
}

std::string FileIndex(const std::vector<Release>& releases, const FeedOptions& options) {
  const bool full = options.full;
  std::map<std::string, std::string> holder;  // path -> archive that last wrote it
  // Later releases overwrite earlier holders. With releases 1, 2 and 3 and a full install, a file
  // changed only in 3 starts at full-1.zip and ends at patch-3.zip, while an untouched one keeps
  // full-1.zip. A file removed and later added again counts as new, because only the direct
  // predecessor is looked at. The names must match those WriteFeed gives its archives.
  for (size_t i = 0; i < releases.size(); ++i) {
    const std::string archive = (i == 0 ? (full ? "full-" : "patch-") : "patch-") +
                                std::to_string(releases[i].version) + ".zip";
    for (const auto& [path, bytes] : releases[i].files) {
      if (i == 0 || !releases[i - 1].files.count(path) ||
          releases[i - 1].files.at(path) != bytes) {
        holder[path] = archive;
      }
    }
  }
  std::string index;
  const Release& last = releases.back();
  // Walking the last release alone drops paths that were deleted on the way, though `holder` still
  // has them.
  for (const auto& [path, bytes] : last.files) {
    index += path + "\t" + std::to_string(bytes.size()) + "\t" + update::Sha256Hex(bytes) +
             "\t" + holder[path];
    // A file that is not executable still gets the tab, so its fifth field is present but empty.
    if (options.index_modes) index += last.executables.count(path) ? "\tx" : "\t";
    index += "\n";
  }
  return index;
}

std::string ListJson(const std::vector<Release>& releases, const FeedOptions& options,
                     const Feed& feed) {
  std::ostringstream json;
  json << "{\"latest\": " << releases.back().version << ", \"issued\": " << options.issued
       << ",\n \"patches\": [";
  // Starts at 1 because the first release has no patch; a single release gives an empty array.
  // `at` throws when an archive was never added, so a name that differs from WriteFeed's shows up
  // at once.
  for (size_t i = 1; i < releases.size(); ++i) {
    const std::string name = "patch-" + std::to_string(releases[i].version) + ".zip";
    json << (i > 1 ? ",\n  " : "\n  ") << "{\"version\": " << releases[i].version
         << ", \"note\": \"" << releases[i].note
         << "\", \"archives\": [" << ArchiveJson(feed.archives.at(name)) << "]}";
  }
  json << "]";
  if (options.full) {
    const std::string name = "full-" + std::to_string(releases[0].version) + ".zip";
    json << ",\n \"full\": {\"base\": " << releases[0].version << ", \"archives\": ["
         << ArchiveJson(feed.archives.at(name)) << "]}";
  }
  if (options.files_index) {
    json << ",\n \"files_index\": " << ArchiveJson(feed.archives.at("files.txt.gz"));
  }
  json << "}\n";
  return json.str();
}

}  // namespace

// Repeats one byte over the whole seed, so the same number gives the same key pair on every run
// and tests can name keys by small numbers. If libsodium cannot start, both strings come back
// empty, and such a key must not reach SignHex.
SigningKey KeyFromSeed(uint8_t seed) {
  if (sodium_init() < 0) return {};
  unsigned char seed_bytes[crypto_sign_SEEDBYTES];
  std::fill(std::begin(seed_bytes), std::end(seed_bytes), seed);
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(public_key, secret, seed_bytes);
  return {std::string(reinterpret_cast<char*>(secret), sizeof secret),
          update::ToHex({public_key, sizeof public_key})};
}

std::string SignHex(const SigningKey& key, const std::string& message) {
  unsigned char signature[crypto_sign_BYTES];
  // libsodium takes the secret key as a bare pointer without a length, so key.secret must hold all
  // 64 bytes. The signature's length is fixed, which is why no place is given to store it.
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(),
                       reinterpret_cast<const unsigned char*>(key.secret.data()));
  return update::ToHex({signature, sizeof signature});
}

void WriteSignedList(const std::string& folder, const std::string& list, const SigningKey& key) {
  WriteBytes(folder + "/latest.json", list);
  // The signature is over `list` exactly as stored in latest.json; the newline belongs to the .sig
  // file alone.
  WriteBytes(folder + "/latest.json.sig", SignHex(key, list) + "\n");
}

bool WriteFeed(const std::string& folder, const std::vector<Release>& releases,
               const FeedOptions& options, Feed& feed, std::string& error) {
  std::filesystem::create_directories(folder);
  // Clears results of an earlier call. After a failure `feed` holds just the archives finished
  // before it, and no list. `releases` must have at least one element.
  feed = {};
  if (options.full) {
    const std::string name = "full-" + std::to_string(releases[0].version) + ".zip";
    if (!AddArchive(folder, name, FullEntries(releases[0]), options, feed, error)) return false;
  }
  for (size_t i = 1; i < releases.size(); ++i) {
    const std::string name = "patch-" + std::to_string(releases[i].version) + ".zip";
    if (!AddArchive(folder, name, PatchEntries(releases[i - 1], releases[i]), options, feed,
                    error)) {
      return false;
    }
  }
  if (options.files_index) {
    const std::string index = Gzip(FileIndex(releases, options));
    WriteBytes(folder + "/files.txt.gz", index);
    // The digest and size describe the compressed bytes, which are what a client downloads.
    feed.archives["files.txt.gz"] = {"files.txt.gz", update::Sha256Hex(index), index.size()};
  }
  feed.list = ListJson(releases, options, feed);
  if (options.key != nullptr) {
    WriteSignedList(folder, feed.list, *options.key);
  } else {
    WriteBytes(folder + "/latest.json", feed.list);
  }
  return true;
}

void WriteRelease(const std::string& folder, const Release& release) {
  for (const auto& [path, bytes] : release.files) WriteText(folder + "/" + path, bytes);
  for (const std::string& path : release.executables) {
    // Adds the owner's execute bit and keeps the other permissions. This overload throws when the
    // path does not exist, so each executable must also be in `files`, written by the loop above.
    std::filesystem::permissions(folder + "/" + path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  WriteText(folder + "/VERSION", std::to_string(release.version) + "\n");
}

}  // namespace testing_support
