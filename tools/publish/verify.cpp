/*
 * Checks a feed by going through what a launcher would do with it, and collects problems so that
 * one run can show many. The stages share one Check and build on each other: ReadList fills the
 * manifest, CheckArchive the catalogue of archive contents, CheckIndex compares the index with
 * that catalogue and fills `indexed`, and CheckPlans models the updates and compares their results
 * with `indexed`. They must run in this order. A list that cannot be read or parsed ends the run
 * without a summary; later stages note their problems and carry on.
 */
#include "tools/publish/verify.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "launcher/update/feed/file_index.h"
#include "launcher/update/feed/gunzip.h"
#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/plan.h"
#include "launcher/update/feed/safe_path.h"
#include "launcher/update/feed/sha256.h"
#include "launcher/update/feed/signature.h"
#include "launcher/update/zip/zip_reader.h"
#include "tools/publish/feed_files.h"
#include "tools/publish/install_model.h"

namespace publish {
namespace {

constexpr char kDeletionList[] = ".update/deleted.txt";
// Limits the differences named for one starting version, so a badly broken update still gives a
// readable message.
constexpr size_t kDifferencesShown = 5;

struct Check {
  std::string feed;
  std::string platform;
  update::Manifest manifest;
  // Holds just the archives whose contents raised no problem; the later stages treat a missing
  // name as an archive that cannot be used.
  Catalogue catalogue;
  FileTree indexed;  // the latest version's files as the index and its archives describe them
  bool index_read = false;
  bool index_whole = true;  // every line's archive could be read: `indexed` is the whole version
  std::set<std::string> checked;  // archive names already looked at
  ProgressFn progress;
  std::vector<std::string> problems;

  void Problem(const std::string& text) { problems.push_back(text); }
};

// A to F is enough for the hexadecimal digests it is used on. FileState compares digests as text,
// so one written in capitals in the index would otherwise look like other bytes.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Empty lines are kept, so that the line numbers CheckIndex reports match the file. "a\r\n\nb"
// gives "a", "" and "b"; a newline at the very end adds no further line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    start = end + 1;
  }
  return lines;
}

// A missing, malformed or wrong signature is noted, but the rest of the feed is still checked.
// False means that there is no usable manifest to go on with.
bool ReadList(Check& check, const std::vector<uint8_t>& public_key) {
  std::string text, signature_text, error;
  std::vector<uint8_t> signature;
  if (!ReadFile(check.feed + "/" + kListName, text, error)) {
    check.Problem(error);
    return false;
  }
  if (!ReadFile(check.feed + "/" + kSignatureName, signature_text, error)) {
    check.Problem(std::string(kSignatureName) + " is missing");
  } else if (!update::FromHex(signature_text, signature)) {
    check.Problem(std::string(kSignatureName) + " is not hexadecimal text");
  } else if (!update::VerifyEd25519(text, signature, public_key, error)) {
    check.Problem(std::string(kSignatureName) + ": " + error);
  }
  if (!update::ParseManifest(text, check.manifest, error)) {
    check.Problem(std::string(kListName) + ": " + error);
    return false;
  }
  return true;
}

// The file is in the feed folder with the size and SHA-256 the list gives.
bool CheckDownload(Check& check, const update::Archive& archive, std::string& path) {
  // False is returned only when the file's size cannot be read. A wrong size or digest is noted
  // and the caller still opens the file, which can show what else is wrong with it.
  path = check.feed + "/" + archive.file;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    check.Problem(archive.file + " is listed but missing from the feed folder");
    return false;
  }
  // A size of 0 means that the list does not give one, so there is nothing to compare.
  if (archive.size != 0 && archive.size != size) {
    check.Problem(archive.file + " is " + std::to_string(size) + " bytes, but the list says " +
                  std::to_string(archive.size));
  }
  const std::string digest =
      Sha256WithProgress(path, "checking " + archive.file, check.progress);
  if (!update::SameHash(digest, archive.sha256)) {
    check.Problem(archive.file + " does not match its SHA-256 in the list");
  }
  return true;
}

void ReadDeletions(Check& check, const update::ZipReader& reader, const std::string& name,
                   ArchiveContents& contents) {
  const update::ZipEntry* list = reader.Find(kDeletionList);
  std::string text, error;
  // An archive that deletes nothing has no such entry, which is no problem.
  if (!list) return;
  if (!reader.Read(*list, text, error)) {
    check.Problem(name + ": " + error);
    return;
  }
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    if (update::SafeRelPath(line)) contents.deleted.push_back(line);
    else check.Problem(name + " deletes a path the launcher refuses: " + line);
  }
}

// Every file entry, copied out through the launcher's reader (sizes and CRC-32 checked) and
// hashed. Entries the launcher's staging skips are skipped; those it refuses are problems.
void ReadEntries(Check& check, const update::ZipReader& reader, const std::string& name,
                 ArchiveContents& contents) {
  // One stream serves all entries of the archive. When it cannot be opened, the loop still runs
  // and notes a problem for each file it would have read.
  std::FILE* stream = std::fopen(reader.path().c_str(), "rb");
  for (const update::ZipEntry& entry : reader.entries()) {
    // The test for an empty name protects back(); such an entry goes on to the path check below.
    if (!entry.name.empty() && (entry.name.back() == '/' || entry.name.starts_with(".update/"))) {
      continue;
    }
    if (!update::SafeRelPath(entry.name) || entry.IsSymbolicLink()) {
      check.Problem(name + " holds an entry the launcher refuses: " + entry.name);
      continue;
    }
    update::Sha256 hasher;
    std::string error;
    // Hashes the bytes as they arrive, so a large file is not held in memory as a whole.
    const auto sink = [&](const char* bytes, size_t length) {
      hasher.Update(bytes, length);
      return true;
    };
    // The stream is tested first, so CopyFrom is not called with a null one.
    if (!stream || !update::ZipReader::CopyFrom(stream, entry, sink, error)) {
      check.Problem(name + ": " + (stream ? error : "cannot open " + reader.path()));
      continue;
    }
    contents.files[entry.name] = {entry.uncompressed_size, hasher.HexDigest(), entry.IsExecutable()};
  }
  if (stream) std::fclose(stream);
}

// A count of 0 in the list means that it is not stated. The files counted here leave out the
// deletion list, as WriteArchive does when it fills in the record.
void CheckCounts(Check& check, const update::Archive& archive, const ArchiveContents& contents) {
  uint64_t unpacked = 0;
  for (const auto& [path, state] : contents.files) unpacked += state.size;
  if (archive.files != 0 && archive.files != contents.files.size()) {
    check.Problem(archive.file + " holds " + std::to_string(contents.files.size()) +
                  " files, but the list says " + std::to_string(archive.files));
  }
  if (archive.unpacked != 0 && archive.unpacked != unpacked) {
    check.Problem(archive.file + " unpacks to " + std::to_string(unpacked) +
                  " bytes, but the list says " + std::to_string(archive.unpacked));
  }
}

void CheckArchive(Check& check, const update::Archive& archive) {
  std::string path, error;
  // insert() reports false for a name seen before. The first version of a feed lists its full
  // install as a patch as well, and this keeps it from being hashed and unpacked twice.
  if (!check.checked.insert(archive.file).second || !CheckDownload(check, archive, path)) return;
  update::ZipReader reader;
  if (!reader.Open(path, error)) {
    check.Problem(archive.file + ": " + error);
    return;
  }
  ArchiveContents contents;
  // Any problem added after this point, by the deletions, the entries or the counts, keeps the
  // archive out of the catalogue.
  const size_t before = check.problems.size();
  ReadDeletions(check, reader, archive.file, contents);
  ReadEntries(check, reader, archive.file, contents);
  CheckCounts(check, archive, contents);
  // An archive the launcher would refuse to stage cannot be part of any install.
  if (check.problems.size() == before) check.catalogue.emplace(archive.file, std::move(contents));
}

// Why the launcher's index reader skips a line that it skipped.
std::string SkippedLine(const std::string& line, const std::map<std::string, update::Archive>& offered) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Takes up to three fields that end in a tab, leaving `start` at the fourth. "a.txt\t5" has a
  // single tab and yields one field, so the line is reported as too short.
  for (size_t tab; fields.size() < 3 && (tab = line.find('\t', start)) != std::string::npos;) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  if (fields.size() < 3) return "has fewer than four fields";
  if (!update::SafeRelPath(fields[0])) return "names a path the launcher refuses: " + fields[0];
  // Without another tab, find() gives npos and the length becomes huge; substr then stops at the
  // end of the line.
  const std::string archive = line.substr(start, line.find('\t', start) - start);
  if (!offered.count(archive)) return "names " + archive + ", which the list does not offer";
  // Reached when the line was skipped for a reason that none of the tests above covers.
  return "is skipped";
}

// One line as the repair reads it: its file must be in its archive with the same bytes.
void CheckIndexLine(Check& check, const std::string& name, const update::FileIndexEntry& entry) {
  const auto archive = check.catalogue.find(entry.archive);
  if (archive == check.catalogue.end()) {  // reported with the archive
    // From here on `indexed` lacks a file, so CheckInstall must not compare against it: each
    // update would seem to leave a file too many.
    check.index_whole = false;
    return;
  }
  const auto file = archive->second.files.find(entry.path);
  if (file == archive->second.files.end()) {
    check.Problem(name + ": " + entry.archive + " does not hold " + entry.path);
    return;
  }
  // The executable bit is taken from the archive, so the comparison below can differ only in size
  // or digest. The index's own word on that bit is tested separately further down.
  const FileState state{entry.size, Lower(entry.sha256), file->second.executable};
  if (!(file->second == state)) {
    check.Problem(name + ": " + entry.archive + " holds other bytes of " + entry.path);
  }
  // A repair gives a file the index's execute bit when it has one: it must be the archive's.
  using Mode = update::FileIndexEntry::Mode;
  // A line that leaves the mode unsaid makes no claim that could be wrong.
  if (entry.mode != Mode::kUnsaid && (entry.mode == Mode::kExecutable) != state.executable) {
    const char* is = state.executable ? " is executable in " : " is not executable in ";
    check.Problem(name + ": " + entry.path + is + entry.archive + ", but the index says otherwise");
  }
  // emplace() keeps the first line for a path and reports false for a second one.
  if (!check.indexed.emplace(entry.path, state).second) {
    check.Problem(name + ": " + entry.path + " is listed twice");
  }
}

void CheckIndex(Check& check) {
  const update::Archive& index = check.manifest.files_index;
  std::string path, data, text, error;
  if (index.file.empty()) {
    check.Problem("the list names no file index: players cannot repair");
    return;
  }
  if (!CheckDownload(check, index, path) || !ReadFile(path, data, error)) return;
  // These two bytes open every gzip file; an index without them is read as plain text.
  if (data.size() >= 2 && data[0] == '\x1f' && data[1] == '\x8b') {
    if (!update::Gunzip(data, text)) {
      check.Problem(index.file + ": its gzip data does not unpack");
      return;
    }
  } else {
    text = data;
  }
  const auto offered = update::OfferedArchives(check.manifest, check.platform);
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<update::FileIndexEntry> entries;
    if (lines[i].empty()) continue;
    // One line at a time: a line the launcher skips leaves no entry, which is what is checked.
    if (!update::ReadFileIndex(lines[i], offered, entries, error) || entries.empty()) {
      check.Problem(index.file + ": line " + std::to_string(i + 1) + " " +
                    SkippedLine(lines[i], offered));
    } else {
      CheckIndexLine(check, index.file, entries.front());
    }
  }
  // Set when the walk has reached the end, even if some lines had problems. The early returns
  // above leave it false, so that updates are not compared with an empty tree.
  check.index_read = true;
}

// Models one update and compares the outcome with the index. The index describes the latest
// version, so the archives given must lead all the way there, whichever version the update starts
// from.
void CheckInstall(Check& check, int32_t from, const FileTree& start,
                  const std::vector<update::Archive>& archives) {
  FileTree result;
  std::string error;
  const std::string where = "updating from version " + std::to_string(from);
  // A failure with an empty `error` adds no problem of its own.
  if (!ModelInstall(start, archives, check.catalogue, result, error)) {
    if (!error.empty()) check.Problem(where + " fails: " + error);
    return;
  }
  if (!check.index_read || !check.index_whole) return;
  const std::vector<std::string> found = Differences(result, check.indexed, kDifferencesShown);
  std::string text;
  for (const std::string& difference : found) text += (text.empty() ? "" : ", ") + difference;
  if (!found.empty()) check.Problem(where + " does not give the indexed files: " + text);
}

// Version 0 is an empty folder; any later version's files are known when the patch leading to
// it installs on the known files of the version before. Only the tree of the version at hand and
// of the next are kept, so memory stays flat however many versions the feed holds.
void CheckPlans(Check& check) {
  // With latest 3 the loop tests the updates from 0, 1 and 2. At 2 it drops the files of version
  // 1, uses those of version 2 and works out those of version 3.
  std::map<int32_t, FileTree> known = {{0, FileTree()}};
  const update::Manifest& list = check.manifest;
  for (int32_t from = 0; from < list.latest; ++from) {
    known.erase(from - 1);  // no later step needs it
    update::Plan plan;
    std::string error;
    if (!update::MakePlan(list, from, check.platform, plan, error)) {
      check.Problem("no update from version " + std::to_string(from) + ": " + error);
    } else if (known.count(from)) {
      // The plan may use a full install, whereas the files of the next version are worked out
      // below from its patch alone. Both routes are therefore exercised.
      CheckInstall(check, from, known[from], plan.archives);
    }
    const update::Patch* next = list.Find(from + 1);
    // A missing patch or unknown files break the chain: the versions after it still have their
    // plans tested, but their installs are no longer modelled.
    if (!next || !known.count(from)) continue;
    std::vector<update::Archive> archives;
    for (const update::Archive& archive : next->archives) {
      if (update::ServesPlatform(archive, check.platform)) archives.push_back(archive);
    }
    FileTree after;
    if (ModelInstall(known[from], archives, check.catalogue, after, error)) {
      known[from + 1] = std::move(after);
    }
  }
}

std::string FeedPlatform(const update::Manifest& list) {
  std::set<std::string> words;
  for (const update::Patch& patch : list.patches) {
    for (const update::Archive& archive : patch.archives) words.insert(archive.platform);
  }
  for (const update::Archive& archive : list.full_archives) words.insert(archive.platform);
  words.erase("all");
  // A feed whose archives all serve every platform is checked as such: any launcher gets exactly
  // those archives, and naming this machine's platform would only mislead.
  if (words.empty()) return "all";
  // With one platform word besides "all", that word is used: archives marked "all" and "x" are
  // checked as "x". With two or more, the machine running the check decides.
  return words.size() == 1 ? *words.begin() : update::Platform();
}

std::string Summary(const Check& check) {
  const update::Manifest& list = check.manifest;
  std::string text = check.feed + ": version " + std::to_string(list.latest) + ", " +
                     std::to_string(list.patches.size()) + " patches, ";
  text += list.full_base > 0 ? "full install of version " + std::to_string(list.full_base)
                             : std::string("no full install");
  text += ", " + std::to_string(check.indexed.size()) + " indexed files, platform " + check.platform;
  return text;
}

}  // namespace

VerifyResult VerifyFeed(const VerifyOptions& options, const ProgressFn& progress) {
  Check check;
  check.feed = options.feed;
  check.progress = progress;
  VerifyResult result;
  if (ReadList(check, options.public_key)) {
    // Must be settled before CheckIndex and CheckPlans, which both choose archives by platform.
    // The archive checks do not use it, so archives for other platforms are examined too.
    check.platform = options.platform.empty() ? FeedPlatform(check.manifest) : options.platform;
    for (const update::Archive& archive : check.manifest.full_archives) CheckArchive(check, archive);
    for (const update::Patch& patch : check.manifest.patches) {
      for (const update::Archive& archive : patch.archives) CheckArchive(check, archive);
    }
    CheckIndex(check);
    CheckPlans(check);
    result.summary = Summary(check);
  }
  result.problems = std::move(check.problems);
  return result;
}

}  // namespace publish
