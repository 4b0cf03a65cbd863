/*
 * Sorts the new tree into files to ship and paths to delete, and stops at the first path that
 * could not be installed. Both refusals look at the feed's whole history, while the choice of what
 * to ship or delete looks only at the last version's files. The result points into the caller's
 * tree, which must outlive it unchanged.
 */
#include "tools/publish/release_changes.h"

#include <algorithm>
#include <map>
#include <set>

namespace publish {
namespace {

// Folds only A to Z; the bytes of other UTF-8 letters pass through as they are.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The install's commit replaces "a" before it deletes "a/b", so a file cannot take the place of
// a folder that any earlier version had: every player coming from that version would fail.
bool CheckFolderBecomesFile(const std::set<std::string>& history, const TreeFile& file,
                            std::string& error) {
  const std::string folder = file.path + "/";
  // Paths that start with "a/" stand side by side in the sorted set, so one lookup is enough. With
  // "a.txt", "a/b" and "ab" in the history, the search for "a/" lands on "a/b".
  const auto next = history.lower_bound(folder);
  if (next == history.end() || next->compare(0, folder.size(), folder) != 0) return true;
  error = "'" + file.path + "' was a folder in an earlier version (it held " + *next +
          "): the launcher cannot put a file in its place; choose another name";
  return false;
}

// A Mac's disk ignores case: an update that deletes "readme.txt" and installs "README.txt"
// would delete the new file.
bool CheckCaseRename(const std::map<std::string, std::string>& by_lower,
                     const std::set<std::string>& current, const TreeFile& file,
                     std::string& error) {
  const auto found = by_lower.find(LowerAscii(file.path));
  // An old spelling that the new version still holds is not deleted, so it cannot take the new
  // file with it.
  if (found == by_lower.end() || found->second == file.path || current.count(found->second)) {
    return true;
  }
  error = "'" + found->second + "' of an earlier version and '" + file.path +
          "' differ only in case: on a Mac's disk, which ignores case, the update would delete "
          "the new file; choose another name";
  return false;
}

// The last test ships even an unchanged file again when its index line names an archive that no
// patch lists.
bool Changed(const TreeFile& file, const PublishedFile& published,
             const std::vector<std::string>& patch_archives) {
  return file.size != published.size || file.sha256 != published.sha256 ||
         file.executable != published.executable ||
         std::find(patch_archives.begin(), patch_archives.end(), published.archive) ==
             patch_archives.end();
}

}  // namespace

bool CompareWithFeed(const Feed& feed, const GameTree& tree,
                     const std::vector<std::string>& patch_archives, Changes& changes,
                     std::string& error) {
  changes = Changes();
  std::map<std::string, std::string> by_lower;
  for (const std::string& path : feed.history) by_lower.emplace(LowerAscii(path), path);
  std::set<std::string> current;
  for (const TreeFile& file : tree.files) current.insert(file.path);
  for (const TreeFile& file : tree.files) {
    if (!CheckFolderBecomesFile(feed.history, file, error) ||
        !CheckCaseRename(by_lower, current, file, error)) {
      return false;
    }
    const auto published = feed.files.find(file.path);
    if (published == feed.files.end() || Changed(file, published->second, patch_archives)) {
      changes.files.push_back(&file);
    }
  }
  for (const auto& [path, file] : feed.files) {
    if (!current.count(path)) changes.deleted.push_back(path);
  }
  return true;
}

std::vector<std::string> StalePaths(const Feed& feed, const GameTree& tree) {
  std::set<std::string> current;
  for (const TreeFile& file : tree.files) current.insert(file.path);
  std::vector<std::string> stale;
  // The history is a sorted set, so the deletion list has the same order on every run.
  for (const std::string& path : feed.history) {
    if (!current.count(path)) stale.push_back(path);
  }
  return stale;
}

}  // namespace publish
