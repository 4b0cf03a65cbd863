/*
 * Builds one new version in memory and in temporary files, then puts it in place with a single
 * Commit. Prepare fills a Draft from the options, the key, the old feed and the game folder;
 * WriteArchives, WriteIndex and WriteList then hand their files to one FeedWriter. The order
 * carries data: the index needs the name of the archive that ships the changed files, and the list
 * needs the finished archive and index records before it is signed. A step that fails sets `error`
 * and returns false, which ends the release before Commit is reached. SignFeed uses the same
 * writer to replace just the signature.
 */
#include "tools/publish/release.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "launcher/update/feed/plan.h"
#include "launcher/update/feed/sha256.h"
#include "launcher/update/feed/utf8.h"
#include "launcher/update/zip/zip_reader.h"
#include "tools/publish/feed.h"
#include "tools/publish/feed_files.h"
#include "tools/publish/index_writer.h"
#include "tools/publish/keys.h"
#include "tools/publish/manifest_writer.h"
#include "tools/publish/release_changes.h"
#include "tools/publish/zip_writer.h"

namespace publish {
namespace {

// ReadDeletions in verify.cpp looks for this same entry name, so the two constants must change
// together.
constexpr char kDeletionList[] = ".update/deleted.txt";

// Everything one release decides before it writes.
struct Draft {
  SecretKey key;
  Feed feed;
  // `changes.files` and the lists made in WriteArchives point at elements of `tree.files`. Adding,
  // sorting or moving files after Prepare would leave those pointers dangling.
  GameTree tree;
  Changes changes;
  std::string platform;
  int64_t issued = 0;
  // Also true for a feed that does not exist yet, whatever the options say; Prepare sets it.
  bool full = false;
  update::Manifest manifest;  // the new list, filled as the files are written
};

// Name("patch", 7, ".zip") gives "patch-7.zip". CheckNamesAreNew and WriteArchives both build
// names here, so the name that was tested is the name that gets written.
std::string Name(const char* kind, int32_t version, const char* ending) {
  return std::string(kind) + "-" + std::to_string(version) + ending;
}

// These texts go into the list or into messages, so they are tested before the key, the feed or
// the game folder is read.
bool CheckTexts(const ReleaseOptions& options, std::string& error) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"--label", &options.label}, {"--note", &options.note}, {"--date", &options.date},
      {"--platform", &options.platform}, {"--base-url", &options.base_url}};
  for (const auto& [option, text] : texts) {
    if (!update::IsUtf8(*text)) {
      error = std::string(option) + " is not UTF-8 text";
      return false;
    }
  }
  // Version 0 is taken: CheckList and the verify command use it for a player who has nothing
  // installed yet.
  if (options.version < 1) {
    error = "the version must be a whole number from 1 up";
    return false;
  }
  return true;
}

// A new feed may start at any version that passed CheckTexts; an existing one accepts exactly
// latest + 1. With latest 4, version 4 is refused as not above it, 6 is refused because it would
// skip 5, and 5 passes.
bool CheckVersion(const Feed& feed, int32_t version, std::string& error) {
  if (!feed.exists) return true;
  const int32_t latest = feed.manifest.latest;
  if (version <= latest) {
    error = "version " + std::to_string(version) + " is not above the feed's latest version " +
            std::to_string(latest);
    return false;
  }
  // The test above has already returned for version <= latest, so latest is below the largest
  // int32_t here and latest + 1 cannot overflow.
  if (version != latest + 1) {
    error = "version " + std::to_string(version) + " would skip version " +
            std::to_string(latest + 1) + ": the launcher updates through every version";
    return false;
  }
  return true;
}

// Settles the platform and the stamp, and needs the loaded feed for both. A stamp given by the
// caller is refused when it is too low, while one taken from the clock is raised instead: with
// `now` 1000 and a previous stamp of 1200, the release gets 1201.
bool ChooseStamps(const ReleaseOptions& options, Draft& draft, std::string& error) {
  const std::string& given = options.platform;
  draft.platform = given.empty() ? draft.feed.platform : given;
  // Without a given platform the draft has just taken the feed's own, so this can fail only when
  // `given` holds text, and the message can quote it.
  if (draft.feed.exists && draft.platform != draft.feed.platform) {
    error = "the feed serves platform '" + draft.feed.platform + "'; a release for '" + given +
            "' belongs in a feed of its own";
    return false;
  }
  const int64_t previous = draft.feed.manifest.issued;
  if (options.issued != 0 && options.issued <= previous) {
    error = "the stamp " + std::to_string(options.issued) + " is not above the feed's " +
            std::to_string(previous);
    return false;
  }
  // A clock that went back must not make players refuse the new list as a rollback.
  draft.issued = options.issued != 0 ? options.issued : std::max(options.now, previous + 1);
  return true;
}

// Looks through every name in the old list: its index, its full install and its patches. Both new
// names are tested, even when this release will write just one of them.
bool CheckNamesAreNew(const Draft& draft, int32_t version, std::string& error) {
  const update::Manifest& old = draft.feed.manifest;
  std::vector<std::string> listed = {old.files_index.file};
  for (const update::Archive& archive : old.full_archives) listed.push_back(archive.file);
  for (const update::Patch& patch : old.patches) {
    for (const update::Archive& archive : patch.archives) listed.push_back(archive.file);
  }
  for (const char* kind : {"patch", "full"}) {
    const std::string name = Name(kind, version, ".zip");
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) {
      error = "the feed already lists an archive named " + name;
      return false;
    }
  }
  return true;
}

// Full archives are left out unless a patch lists them too, as the first version of a feed does.
// WriteArchives replaces the full install in the list, so a file held only by the old one could no
// longer be fetched; Changed uses these names to find such files.
std::vector<std::string> PatchArchiveNames(const update::Manifest& manifest) {
  std::vector<std::string> names;
  for (const update::Patch& patch : manifest.patches) {
    for (const update::Archive& archive : patch.archives) names.push_back(archive.file);
  }
  return names;
}

// Reads and checks every input; nothing is written before this succeeds.
bool Prepare(const ReleaseOptions& options, Draft& draft, std::string& error) {
  // The chain stops at the first failure and its order matters: LoadFeed needs the public key from
  // the secret one, and the three checks after it need the loaded feed. ScanGameTree comes last,
  // so a wrong version or platform is reported before the whole game folder is hashed.
  if (!CheckTexts(options, error) || !ReadSecretKey(options.key_file, draft.key, error) ||
      !LoadFeed(options.feed, draft.key.PublicBytes(), draft.feed, error) ||
      !CheckVersion(draft.feed, options.version, error) || !ChooseStamps(options, draft, error) ||
      !CheckNamesAreNew(draft, options.version, error) ||
      !ScanGameTree(options.game, draft.tree, error, options.include_update_ini, options.threads,
                    options.progress)) {
    return false;
  }
  // Against an existing feed an empty folder would count as a version that deletes every published
  // file.
  if (draft.tree.files.empty()) {
    error = "the game folder " + options.game + " holds no file to publish";
    return false;
  }
  draft.full = options.full || !draft.feed.exists;
  return CompareWithFeed(draft.feed, draft.tree, PatchArchiveNames(draft.feed.manifest),
                         draft.changes, error);
}

// The archive's items: the deletion list first, then the files in path order.
std::vector<ZipItem> Items(const std::vector<const TreeFile*>& files,
                           const std::vector<std::string>& deleted) {
  // The result has one item more than `files` when something is deleted and the same number when
  // nothing is; CheckArchive works out the offset of the files from that difference.
  std::vector<ZipItem> items;
  if (!deleted.empty()) {
    std::string list;
    for (const std::string& path : deleted) list += path + "\n";
    // This item carries its contents as text and has no source path; the game's files below carry
    // a source path and no text.
    items.push_back({kDeletionList, "", list, false});
  }
  for (const TreeFile* file : files) items.push_back({file->path, file->source, "", file->executable});
  return items;
}

// Reads the written archive back with the launcher's own reader: every item is there, in order,
// with the size and executable bit it was given.
bool CheckArchive(const std::string& path, const std::vector<ZipItem>& items,
                  const std::vector<const TreeFile*>& files, std::string& error) {
  update::ZipReader reader;
  if (!reader.Open(path, error)) return false;
  const auto& entries = reader.entries();
  // 1 when the archive opens with the deletion list, otherwise 0.
  const size_t skip = items.size() - files.size();
  // The count is compared first, and the loop runs only when it matches. That keeps `skip + i`
  // inside `entries`.
  bool good = entries.size() == items.size();
  for (size_t i = 0; good && i < files.size(); ++i) {
    const update::ZipEntry& entry = entries[skip + i];
    // The sizes come from the scan of the game folder, so a file that grew or shrank before it was
    // packed is noticed here.
    good = entry.name == files[i]->path && entry.uncompressed_size == files[i]->size &&
           entry.IsExecutable() == files[i]->executable;
  }
  if (!good) error = path + " does not read back as written (did the game folder change?)";
  return good;
}

bool WriteArchive(FeedWriter& writer, const std::string& name,
                  const std::vector<const TreeFile*>& files, const std::vector<std::string>& deleted,
                  const Draft& draft, const ReleaseOptions& options, update::Archive& archive,
                  std::string& error) {
  const std::vector<ZipItem> items = Items(files, deleted);
  const std::string path = writer.TempPath(name);
  // Stays empty when the caller wants no reports, so WriteZip and Sha256WithProgress are given an
  // empty function rather than a wrapper around one.
  ProgressFn progress;
  if (options.progress) {
    // Adds the archive's name to the step: the "checking" passed further down is shown as
    // "checking full-3.zip". The lambda holds references to this call's arguments and must not be
    // kept after it returns.
    progress = [&](const Progress& counts) {
      Progress named = counts;
      named.step = counts.step + " " + name;
      options.progress(named);
    };
  }
  if (!WriteZip(path, items, error, options.level, options.threads, progress) ||
      !CheckArchive(path, items, files, error)) {
    return false;
  }
  // Adopted only once the read-back has passed. The hash and size below are still read from
  // `path`, so adopting must leave the file where it is until Commit.
  writer.Adopt(name);
  archive = update::Archive();
  archive.file = name;
  archive.sha256 = Sha256WithProgress(path, "checking", progress);
  archive.platform = draft.platform;
  std::error_code ec;
  archive.size = std::filesystem::file_size(path, ec);
  // The deletion list is not counted, in the same way that CheckCounts in verify.cpp ignores
  // entries below ".update/". Two files of 100 and 250 bytes plus a deletion list give files 2 and
  // unpacked 350.
  archive.files = files.size();
  for (const TreeFile* file : files) archive.unpacked += file->size;
  if (archive.sha256.empty() || ec) {
    error = "cannot read " + path + " back";
    return false;
  }
  return true;
}

std::string Bytes(uint64_t count) { return std::to_string(count) + " bytes"; }

// Writes the patch and the full install and adds them to the new list's patch and full entry.
// Returns in `shipped_in` the archive that holds this version's new and changed files.
bool WriteArchives(const ReleaseOptions& options, Draft& draft, FeedWriter& writer,
                   update::Patch& patch, std::string& shipped_in, std::vector<std::string>& report,
                   std::string& error) {
  const int32_t version = options.version;
  const Changes& changes = draft.changes;
  // Deletions alone are enough for a patch archive; it then holds just the deletion list and
  // counts 0 files.
  if (draft.feed.exists && (!changes.files.empty() || !changes.deleted.empty())) {
    update::Archive archive;
    shipped_in = Name("patch", version, ".zip");
    if (!WriteArchive(writer, shipped_in, changes.files, changes.deleted, draft, options, archive,
                      error)) {
      return false;
    }
    patch.archives.push_back(archive);
    report.push_back(shipped_in + ": " + std::to_string(archive.files) + " new or changed files, " +
                     std::to_string(changes.deleted.size()) + " deleted, " + Bytes(archive.size));
  } else if (draft.feed.exists) {
    // `patch` keeps no archives, but WriteList still adds it to the list, so the version numbers
    // run on without a gap.
    report.push_back("no file changed: version " + std::to_string(version) + " has no archive");
  }
  if (!draft.full) return true;
  std::vector<const TreeFile*> all;
  for (const TreeFile& file : draft.tree.files) all.push_back(&file);
  update::Archive full;
  const std::string name = Name("full", version, ".zip");
  // `changes.deleted` covers only what the last version had. When version 5 is published in full,
  // a file dropped in version 3 is missing from that list but is among the stale paths, so a
  // player coming from version 2 loses it too.
  if (!WriteArchive(writer, name, all, StalePaths(draft.feed, draft.tree), draft, options, full,
                    error)) {
    return false;
  }
  // A new feed's first version is reached from nothing: its full install is also its patch.
  if (!draft.feed.exists) {
    patch.archives.push_back(full);
    shipped_in = name;
  }
  // Replaces the earlier full install in the list. A release without a full install skips this and
  // keeps the old base and archive that were copied in from the feed.
  draft.manifest.full_base = version;
  draft.manifest.full_archives = {full};
  report.push_back(name + ": full install of " + std::to_string(full.files) + " files, " +
                   Bytes(full.size));
  return true;
}

// The index names for each file an archive that holds its current bytes: this version's for
// what it ships, the last index's for the rest.
bool WriteIndex(const ReleaseOptions& options, Draft& draft, FeedWriter& writer,
                const std::string& shipped_in, std::string& error) {
  std::set<std::string> shipped;
  for (const TreeFile* file : draft.changes.files) shipped.insert(file->path);
  std::vector<update::FileIndexEntry> entries;
  for (const TreeFile& file : draft.tree.files) {
    // at() finds its entry: CompareWithFeed puts every path that the feed's files lack into
    // `changes.files`, so a path that is not in `shipped` was published before.
    const std::string& archive =
        shipped.count(file.path) ? shipped_in : draft.feed.files.at(file.path).archive;
    entries.push_back({file.path, file.size, file.sha256, archive,
                       file.executable ? update::FileIndexEntry::Mode::kExecutable
                                       : update::FileIndexEntry::Mode::kPlain});
  }
  std::string packed;
  const std::string name = Name("files", options.version, ".tsv.gz");
  if (!Gzip(FileIndexText(entries), packed, error) || !writer.Add(name, packed, error)) {
    return false;
  }
  update::Archive& index = draft.manifest.files_index;
  // The record was copied from the old list, so it is cleared before the new values go in.
  index = update::Archive();
  index.file = name;
  // Taken over the compressed bytes, because CheckDownload hashes the file as it lies in the feed,
  // before unpacking it.
  index.sha256 = update::Sha256Hex(packed);
  index.platform = draft.platform;
  index.size = packed.size();
  return true;
}

// The new list must read back as the launcher reads it and lead to the new version from
// nothing and from the version before.
bool CheckList(const std::string& text, const Draft& draft, std::string& error) {
  update::Manifest parsed;
  if (!update::ParseManifest(text, parsed, error)) {
    error = "the new list does not read back: " + error;
    return false;
  }
  for (const int32_t from : {0, draft.feed.manifest.latest}) {
    update::Plan plan;
    std::string why;
    // A plan that stops short of the newest version counts as a failure too, not just the lack of
    // a plan.
    if (!update::MakePlan(parsed, from, PlanPlatform(draft.platform), plan, why) ||
        plan.to != parsed.latest) {
      error = "the new list offers no way from version " + std::to_string(from) + ": " + why;
      return false;
    }
  }
  return true;
}

bool WriteList(const ReleaseOptions& options, Draft& draft, FeedWriter& writer,
               update::Patch patch, std::string& error) {
  update::Manifest& list = draft.manifest;
  list.latest = options.version;
  list.issued = draft.issued;
  if (options.set_base_url) list.base_url = options.base_url;
  patch.version = options.version;
  patch.label = options.label;
  patch.date = options.date;
  patch.note = options.note;
  list.patches.push_back(std::move(patch));
  // The same string is checked, signed and written. Building the JSON a second time for one of
  // these could give other bytes, and the signature would no longer fit.
  const std::string text = ManifestJson(list);
  // CheckList comes first, so a list that cannot be read back, or that leads nowhere, is not
  // signed.
  return CheckList(text, draft, error) &&
         writer.Add(kSignatureName, draft.key.SignHex(text) + "\n", error) &&
         writer.Add(kListName, text, error);
}

}  // namespace

bool Release(const ReleaseOptions& options, std::vector<std::string>& report, std::string& error) {
  Draft draft;
  if (!Prepare(options, draft, error)) return false;
  for (const std::string& path : draft.tree.left_out) {
    report.push_back("left out " + path +
                     (path == "update.ini"
                          ? ": players keep their own (--include-update-ini publishes it)"
                          : ": the launcher writes it itself"));
  }
  // The new list starts as the old one: every earlier patch, the full install and the stamps.
  draft.manifest = draft.feed.manifest;
  // Only a new feed gets this starting value; later releases carry on whatever the old list holds.
  if (!draft.feed.exists) draft.manifest.min_launcher = 1;
  FeedWriter writer(options.feed);
  update::Patch patch;
  std::string shipped_in;
  // Prepare has succeeded by now, so a refused option, version or game folder ends the command
  // before the writer begins.
  if (!writer.Begin(error) ||
      !WriteArchives(options, draft, writer, patch, shipped_in, report, error)) {
    return false;
  }
  // Commit is the last link of the chain, reached only when the index, the signature and the list
  // have all been added.
  if (!WriteIndex(options, draft, writer, shipped_in, error) ||
      !WriteList(options, draft, writer, std::move(patch), error) ||
      !writer.Commit(error, options.progress)) {
    return false;
  }
  report.push_back(std::string(kListName) + ": version " + std::to_string(options.version) +
                   ", signed for the public key " + draft.key.PublicHex());
  return true;
}

// Signs the bytes of the list exactly as they are on disk and does not rebuild them from the
// parsed manifest. The old signature is not read, so it may be missing or made with another key.
bool SignFeed(const std::string& feed, const std::string& key_file, std::string& error) {
  SecretKey key;
  std::string text;
  update::Manifest manifest;
  if (!ReadSecretKey(key_file, key, error) ||
      !ReadFile(feed + "/" + kListName, text, error)) {
    return false;
  }
  // The parsed manifest is not used further; parsing serves to refuse a signature for a list that
  // cannot be read.
  if (!update::ParseManifest(text, manifest, error)) {
    error = feed + "/" + kListName + ": " + error;
    return false;
  }
  FeedWriter writer(feed);
  return writer.Begin(error) && writer.Add(kSignatureName, key.SignHex(text) + "\n", error) &&
         writer.Commit(error);
}

}  // namespace publish
