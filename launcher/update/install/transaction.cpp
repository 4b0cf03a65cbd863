// Staging: archives into G/.updater/stage, and the list of changes they make.
#include "launcher/update/install/transaction.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>

#include "launcher/update/feed/name_key.h"
#include "launcher/update/feed/safe_path.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

constexpr char kDeletionList[] = ".update/deleted.txt";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The paths the archive's deletion list names, each one checked.
bool ReadDeletionList(const ZipReader& reader, std::vector<std::string>& deleted,
                      std::string& error) {
  const ZipEntry* list = reader.Find(kDeletionList);
  if (!list) return true;
  std::string text;
  if (!reader.Read(*list, text, error)) return false;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!SafeRelPath(line)) {
      error = "the patch deletes an unsafe path: " + line;
      return false;
    }
    deleted.push_back(std::move(line));
  }
  return true;
}

// The entries to extract, in directory order; a later entry of a name takes the earlier one's
// place. Folder entries and the archive's own instructions are not extracted.
bool SelectEntries(const ZipReader& reader, std::vector<const ZipEntry*>& selection,
                   std::string& error) {
  std::unordered_map<std::string, size_t> position;
  for (const ZipEntry& entry : reader.entries()) {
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

// A Mac's disk takes two spellings of one name (in case, or in how an accent is encoded) for one
// file or folder: there, two files of an update would land in one, and extracting them at once
// would write both into it. Refused on every disk, so that a feed that cannot be installed on a
// Mac is found wherever it is tried. `paths` are the files the update installs, in the order
// met; a path met twice is one file. A deletion is no conflict: deleting "readme.txt" and
// installing "README.txt" is how a publisher renames in case only.
bool OneSpellingPerName(const std::vector<std::string>& paths, std::string& error) {
  struct Met {
    std::string spelling;
    bool file = false;
  };
  std::unordered_map<std::string, Met> met;  // key of a file or folder -> the first met
  for (const std::string& path : paths) {
    for (size_t end = path.find('/');; end = path.find('/', end + 1)) {
      const bool file = end == std::string::npos;
      const std::string prefix = path.substr(0, end);
      const auto [at, fresh] = met.try_emplace(NameKey(prefix), Met{prefix, file});
      if (!fresh && at->second.spelling != prefix) {
        error = "the update would install both '" + at->second.spelling + "' and '" + prefix +
                "', which are one name on a Mac's disk";
        return false;
      }
      if (!fresh && at->second.file != file) {
        error = "the update would install '" + prefix + "' both as a file and as a folder";
        return false;
      }
      if (file) break;
    }
  }
  return true;
}

// The file at `path`, when a regular file with no other name is there: on a disk that ignores
// case, two spellings that find one such file name one entry (a hard link is two).
std::optional<std::pair<dev_t, ino_t>> SoleFile(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    return std::nullopt;
  }
  return std::make_pair(info.st_dev, info.st_ino);
}

// On a disk that ignores case, a deletion may find the very file that an install of the same
// update replaces under another spelling ("readme.txt" deleted, "README.txt" installed: a
// rename in case only), or that another deletion finds. The install's move into the backup
// already takes that file; a journal naming it twice would, when undone, find the new file
// under the deletion's name and take it for a stranger. Such deletions are left out.
void DropAliasedDeletions(const std::string& folder, std::vector<JournalChange>& list) {
  std::map<std::pair<dev_t, ino_t>, size_t> deleted;  // file -> its first deletion
  std::vector<bool> drop(list.size(), false);
  for (size_t k = 0; k < list.size(); ++k) {
    if (list[k].kind != 'D') continue;
    const auto file = SoleFile(folder + "/" + list[k].path);
    if (file && !deleted.try_emplace(*file, k).second) drop[k] = true;
  }
  if (deleted.empty()) return;
  for (const JournalChange& change : list) {
    if (change.kind != 'R') continue;
    const auto file = SoleFile(folder + "/" + change.path);
    if (!file) continue;
    if (const auto found = deleted.find(*file); found != deleted.end()) drop[found->second] = true;
  }
  std::vector<JournalChange> kept;
  for (size_t k = 0; k < list.size(); ++k) {
    if (!drop[k]) kept.push_back(std::move(list[k]));
  }
  list = std::move(kept);
}

}  // namespace

Transaction::Transaction(std::string folder) : folder_(std::move(folder)) {}

bool Transaction::Refuse(std::string& error) const {
  if (!UndoPending(folder_)) return false;
  error = "an interrupted update could not be undone yet";
  return true;
}

// Every file the update installs once `deleted` go and `names` come, in the order met.
bool Transaction::CheckInstalls(const std::vector<std::string>& deleted,
                                const std::vector<std::string>& names, std::string& error) const {
  const std::set<std::string> gone(deleted.begin(), deleted.end());
  std::vector<std::string> paths;
  for (const auto& [path, install] : changes_) {
    if (install && !gone.count(path)) paths.push_back(path);
  }
  paths.insert(paths.end(), names.begin(), names.end());
  return OneSpellingPerName(paths, error);
}

bool Transaction::Stage(const std::string& archive, std::string& error,
                        const ZipReader::Progress& progress) {
  if (Refuse(error)) return false;
  ZipReader reader;
  std::vector<std::string> deleted;
  std::vector<const ZipEntry*> selection;
  if (!reader.Open(archive, error) || !ReadDeletionList(reader, deleted, error) ||
      !SelectEntries(reader, selection, error)) {
    return false;
  }
  std::vector<std::string> names;
  for (const ZipEntry* entry : selection) names.push_back(entry->name);
  if (!CheckInstalls(deleted, names, error)) return false;
  for (const std::string& path : deleted) {
    // Only a file staged under this very name goes: on a disk that ignores case, another
    // spelling would find a staged file that stays.
    if (const auto at = changes_.find(path); at != changes_.end() && at->second) {
      std::error_code ignored;  // a file that stays is extracted over or left unused
      std::filesystem::remove(StageDir(folder_) + "/" + path, ignored);
    }
    changes_[path] = false;
  }
  if (!reader.ExtractAll(selection, StageDir(folder_), error, progress, 0)) return false;
  for (const std::string& name : names) changes_[name] = true;
  return true;
}

bool Transaction::StageOnly(const std::string& archive, const std::vector<std::string>& names,
                            std::string& error) {
  if (Refuse(error)) return false;
  if (!CheckInstalls({}, names, error)) return false;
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
    bool listed = true;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string ancestor = path.substr(0, slash);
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
  DropAliasedDeletions(folder_, list);
  for (const auto& [path, unused] : new_folders) list.push_back({'N', path});
  return list;
}

}  // namespace update
