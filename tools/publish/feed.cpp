/*
 * Builds a Feed in stages, where each stage relies on what the one before it checked: the
 * signature covers the list's bytes, the parsed list gives the index's hash, and the index names
 * the archives to open. LoadFeed runs the stages in that order and stops at the first failure,
 * with the reason in `error` and the Feed left partly filled. ReadFiles and ReadHistory share one
 * Archives cache, which lives for a single load, so an archive both of them need is opened once.
 */
#include "tools/publish/feed.h"

#include <filesystem>
#include <string_view>

#include "launcher/update/feed/file_index.h"
#include "launcher/update/feed/gunzip.h"
#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/sha256.h"
#include "launcher/update/feed/signature.h"
#include "launcher/update/zip/zip_reader.h"
#include "tools/publish/feed_files.h"

namespace publish {
namespace {

constexpr char kDeletionList[] = ".update/deleted.txt";
constexpr char kRunVerify[] = " (umbravel-publish verify tells more)";

// Verifies the bytes of `feed.list_text` exactly as read, so the list must be loaded first and
// must not be normalised in between.
bool CheckSignature(const std::string& folder, const Feed& feed,
                    const std::vector<uint8_t>& public_key, std::string& error) {
  std::string text;
  std::vector<uint8_t> signature;
  if (!ReadFile(folder + "/" + kSignatureName, text, error)) return false;
  // Preset for the case where FromHex fails: the && below then skips VerifyEd25519, and this text
  // is what the message quotes.
  std::string why = "it is not hexadecimal text";
  if (update::FromHex(text, signature) &&
      update::VerifyEd25519(feed.list_text, signature, public_key, why)) {
    return true;
  }
  error = folder + "/" + kListName + " does not match its signature under this key (" + why +
          "): a wrong key file, or a list changed after it was signed";
  return false;
}

// Gathers the platform words in a set, so repeats collapse and more than one element means a mixed
// feed. "all" is a word like any other here: a feed with one "all" archive and one for a named
// platform is refused. A feed without archives keeps the default "all".
bool FindPlatform(Feed& feed, std::string& error) {
  std::set<std::string> words;
  for (const update::Patch& patch : feed.manifest.patches) {
    for (const update::Archive& archive : patch.archives) words.insert(archive.platform);
  }
  for (const update::Archive& archive : feed.manifest.full_archives) words.insert(archive.platform);
  if (words.size() > 1) {
    error = "the feed's archives serve several platforms; this tool keeps one platform per feed";
    return false;
  }
  if (!words.empty()) feed.platform = *words.begin();
  return true;
}

// Lines that the index holds, whether or not the launcher would take them.
size_t CountLines(std::string_view text) {
  size_t lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Blank lines do not count, with or without a carriage return. "a\r\n\r\nb" gives 2: "a\r"
    // counts, the lone "\r" does not, and "b" counts although no line feed ends it.
    if (end > start && text.substr(start, end - start) != "\r") ++lines;
    start = end + 1;
  }
  return lines;
}

bool ReadIndex(const std::string& folder, Feed& feed, std::vector<update::FileIndexEntry>& entries,
               std::string& error) {
  const update::Archive& index = feed.manifest.files_index;
  if (index.file.empty()) {
    error = "the feed's list names no file index, so what the new version changes cannot be told";
    return false;
  }
  std::string data, text;
  if (!ReadFile(folder + "/" + index.file, data, error)) return false;
  // The list's hash is over the file as stored, still compressed, so it is compared before
  // anything is unpacked or parsed.
  if (!update::SameHash(update::Sha256Hex(data), index.sha256)) {
    error = "the file index " + index.file + " does not match the list" + kRunVerify;
    return false;
  }
  // Needs `feed.platform`, so FindPlatform must have run already.
  const auto offered = update::OfferedArchives(feed.manifest, PlanPlatform(feed.platform));
  if (!update::ReadFileIndex(data, offered, entries, error)) return false;
  std::string_view plain = data;
  // 1f 8b opens every gzip file. The size test comes first so that a shorter index is not read
  // past its end; an index without these bytes is counted as plain text.
  if (data.size() >= 2 && data[0] == '\x1f' && data[1] == '\x8b') {
    (void)update::Gunzip(data, text);  // cannot fail: ReadFileIndex unpacked the same bytes
    plain = text;
  }
  // ReadFileIndex succeeds even when it drops lines, so the counts are compared: 3 non-blank lines
  // but 2 entries means one was skipped, and a release built on that index would miss a file.
  if (CountLines(plain) != entries.size()) {
    error = "the file index " + index.file + " has lines the launcher skips" + kRunVerify;
    return false;
  }
  return true;
}

// The readers of the feed's archives, opened once each.
class Archives {
 public:
  explicit Archives(std::string folder) : folder_(std::move(folder)) {}
  // The pointer stays good while this object lives, since a std::map does not move its elements
  // when others are added.
  const update::ZipReader* Get(const std::string& name, std::string& error) {
    auto [at, fresh] = readers_.try_emplace(name);
    if (fresh && !at->second.Open(folder_ + "/" + name, error)) {
      error = "the feed's archive " + name + " cannot be read: " + error;
      // Without this, the next call for the same name would find the element, take it for an
      // opened reader and return it.
      readers_.erase(at);
      return nullptr;
    }
    return &at->second;
  }

 private:
  std::string folder_;
  std::map<std::string, update::ZipReader> readers_;
};

bool ReadFiles(const std::vector<update::FileIndexEntry>& entries, Archives& archives, Feed& feed,
               std::string& error) {
  for (const update::FileIndexEntry& entry : entries) {
    const update::ZipReader* reader = archives.Get(entry.archive, error);
    if (!reader) return false;
    const update::ZipEntry* found = reader->Find(entry.path);
    if (!found) {
      error = "the file index says " + entry.archive + " holds " + entry.path +
              ", but it does not" + kRunVerify;
      return false;
    }
    // The execute bit is taken from the archive's own entry, not from the index's mode, which may
    // be unsaid.
    const PublishedFile file{entry.size, entry.sha256, entry.archive, found->IsExecutable()};
    // emplace keeps the first entry and reports the second, so a repeated path ends the load
    // instead of silently replacing a size and hash.
    if (!feed.files.emplace(entry.path, file).second) {
      error = "the file index lists " + entry.path + " twice" + kRunVerify;
      return false;
    }
    // Current paths belong in the history too: the deletion lists read later name only what was
    // removed.
    feed.history.insert(entry.path);
  }
  return true;
}

// Every path some earlier version held and a later one deleted.
bool ReadHistory(Archives& archives, Feed& feed, std::string& error) {
  // A set, so an archive named by several patches is scanned once.
  std::set<std::string> names;
  for (const update::Patch& patch : feed.manifest.patches) {
    for (const update::Archive& archive : patch.archives) names.insert(archive.file);
  }
  for (const std::string& name : names) {
    const update::ZipReader* reader = archives.Get(name, error);
    if (!reader) return false;
    const update::ZipEntry* list = reader->Find(kDeletionList);
    std::string text;
    // An archive without a deletion list is normal and adds nothing; one whose list cannot be read
    // fails the load, as the history would have gaps.
    if (list && !reader->Read(*list, text, error)) {
      error = "the feed's archive " + name + " cannot be read: " + error;
      return false;
    }
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // A list with CRLF endings must give the same paths: "a.txt\r" is stored as "a.txt".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) feed.history.insert(line);
      start = end + 1;
    }
  }
  return true;
}

}  // namespace

std::string PlanPlatform(const std::string& feed_platform) {
  return feed_platform == "all" ? update::Platform() : feed_platform;
}

bool LoadFeed(const std::string& folder, const std::vector<uint8_t>& public_key, Feed& feed,
              std::string& error) {
  feed = Feed();
  std::error_code ec;
  const std::string list_path = folder + "/" + kListName;
  // Only a certain absence counts as a feed not yet begun. If the check itself fails, say for lack
  // of permission, `ec` is set and the load goes on to ReadFile, which reports it.
  if (!std::filesystem::exists(list_path, ec) && !ec) return true;
  feed.exists = true;
  if (!ReadFile(list_path, feed.list_text, error) ||
      !CheckSignature(folder, feed, public_key, error)) {
    return false;
  }
  if (!update::ParseManifest(feed.list_text, feed.manifest, error)) {
    error = list_path + ": " + error;
    return false;
  }
  std::vector<update::FileIndexEntry> entries;
  Archives archives(folder);
  // The order matters: FindPlatform sets the word ReadIndex uses, and ReadIndex fills the entries
  // ReadFiles walks.
  return FindPlatform(feed, error) && ReadIndex(folder, feed, entries, error) &&
         ReadFiles(entries, archives, feed, error) && ReadHistory(archives, feed, error);
}

}  // namespace publish
