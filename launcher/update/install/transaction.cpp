// Staging: archives into G/.updater/stage, and the list of changes they make.
#include "launcher/update/install/transaction.h"

#include <filesystem>
#include <unordered_map>

#include "launcher/update/feed/safe_path.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

// Builds up a pending update in two places that must agree: files under the stage folder, and
// changes_, which says for each path whether it is installed or deleted. Stage and StageOnly add
// to both, archive after archive, so the order of calls decides which archive wins a path.
// ListChanges then compares changes_ with the game folder to produce the journal's entries. A
// staging call that fails keeps what it had done so far, which Abandon clears.
constexpr char kDeletionList[] = ".update/deleted.txt";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The entries to extract, in directory order; a later entry of a name takes the earlier one's
// place. Folder entries and the archive's own instructions are not extracted.
bool SelectEntries(const ZipReader& reader, std::vector<const ZipEntry*>& selection,
                   std::string& error) {
  // Maps a name to its index in `selection`, so a repeated name is extracted once: entries a, b, a
  // give the second a, then b.
  std::unordered_map<std::string, size_t> position;
  for (const ZipEntry& entry : reader.entries()) {
    // Skipped names never reach the safety check below, since nothing is written under them. An
    // empty folder in the archive is therefore not created.
    if (!entry.name.empty() && (entry.name.back() == '/' || StartsWith(entry.name, ".update/"))) {
      continue;
    }
    if (!SafeRelPath(entry.name) || entry.IsSymbolicLink()) {
      error = "the patch holds an unsafe entry: " + entry.name;
      return false;
    }
    const auto [at, fresh] = position.try_emplace(entry.name, selection.size());
    if (fresh) selection.push_back(&entry);
    else selection[at->second] = &entry;
  }
  return true;
}

}  // namespace

Transaction::Transaction(std::string folder) : folder_(std::move(folder)) {}

// True means stop: the result is the reverse of the other methods', and `error` is set only then.
bool Transaction::Refuse(std::string& error) const {
  if (!UndoPending(folder_)) return false;
  error = "an interrupted update could not be undone yet";
  return true;
}

bool Transaction::Stage(const std::string& archive, std::string& error,
                        const ZipReader::Progress& progress) {
  if (Refuse(error)) return false;
  ZipReader reader;
  if (!reader.Open(archive, error)) return false;
  // Deletions are recorded before extraction, so a path that the archive both lists and holds ends
  // up as an install.
  if (const ZipEntry* list = reader.Find(kDeletionList)) {
    std::string text;
    if (!reader.Read(*list, text, error)) return false;
    size_t start = 0;
    while (start < text.size()) {
      // Without a final newline, find gives npos and the minimum makes the text's end close the
      // last line.
      const size_t end = std::min(text.find('\n', start), text.size());
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (!SafeRelPath(line)) {
        error = "the patch deletes an unsafe path: " + line;
        return false;
      }
      std::error_code ignored;  // nothing staged there is the usual case
      // Drops the copy an earlier archive staged, which would otherwise lie in the stage while
      // changes_ calls for a deletion.
      std::filesystem::remove(StageDir(folder_) + "/" + line, ignored);
      changes_[line] = false;
    }
  }
  std::vector<const ZipEntry*> selection;
  if (!SelectEntries(reader, selection, error)) return false;
  if (!reader.ExtractAll(selection, StageDir(folder_), error, progress, 0)) return false;
  // Marked only once every entry is extracted, so no install is recorded for a file that failed to
  // unpack.
  for (const ZipEntry* entry : selection) changes_[entry->name] = true;
  return true;
}

bool Transaction::StageOnly(const std::string& archive, const std::vector<std::string>& names,
                            std::string& error) {
  if (Refuse(error)) return false;
  ZipReader reader;
  if (!reader.Open(archive, error)) return false;
  for (const std::string& name : names) {
    const ZipEntry* entry = reader.Find(name);
    if (!entry || !SafeRelPath(name) || entry->IsSymbolicLink()) {
      error = "the archive does not hold " + name;
      return false;
    }
    if (!reader.Extract(*entry, StageDir(folder_) + "/" + name, error)) return false;
    changes_[name] = true;
  }
  return true;
}

uint64_t Transaction::StagedBytes() const {
  uint64_t total = 0;
  for (const auto& [path, install] : changes_) {
    if (!install) continue;
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(StageDir(folder_) + "/" + path, ec);
    // On an error file_size returns the largest value, which would wreck the total.
    if (!ec) total += size;
  }
  return total;
}

void Transaction::Abandon() {
  changes_.clear();
  // The stage of a commit that waits to be undone is part of that undo: it stays.
  if (!UndoPending(folder_)) RemovePath(StageDir(folder_));
}

std::vector<JournalChange> Transaction::ListChanges() const {
  std::unordered_map<std::string, bool> exists;  // ancestor -> found in the game folder
  std::map<std::string, bool> new_folders;       // sorted; the value is unused
  std::vector<JournalChange> list;
  for (const auto& [path, install] : changes_) {
    // Walks the ancestors from the top down and stops at the first missing one. With only a/
    // present, installing a/b/c/x and a/b/y gives a single N for a/b, and deleting a/b/z gives
    // nothing.
    bool listed = true;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string ancestor = path.substr(0, slash);
      // Each ancestor is looked up on disk once, however many changes share it.
      const auto [at, fresh] = exists.try_emplace(ancestor, false);
      if (fresh) at->second = PathExists(folder_ + "/" + ancestor);
      if (at->second) continue;
      // The file travels with its new folder, or there is nothing to delete.
      if (install) new_folders.emplace(ancestor, true);
      listed = false;
      break;
    }
    if (listed) list.push_back({install ? 'R' : 'D', path});
  }
  for (const auto& [path, unused] : new_folders) list.push_back({'N', path});
  return list;
}

}  // namespace update
