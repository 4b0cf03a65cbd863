#include "tools/publish/release_changes.h"

#include <algorithm>
#include <map>
#include <set>

#include "launcher/update/feed/name_key.h"

namespace publish {
namespace {

// Every folder an earlier version had, by its key (NameKey), with a file it held.
std::map<std::string, std::string> FoldersOfHistory(const std::set<std::string>& history) {
  std::map<std::string, std::string> folders;
  for (const std::string& path : history) {
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      folders.try_emplace(update::NameKey(path.substr(0, slash)), path);
    }
  }
  return folders;
}

// The install's commit replaces "a" before it deletes "a/b", so a file cannot take the place of
// a folder that any earlier version had, in any spelling a Mac's disk takes for its name: every
// player coming from that version would fail.
bool CheckFolderBecomesFile(const std::map<std::string, std::string>& folders,
                            const TreeFile& file, std::string& error) {
  const auto found = folders.find(update::NameKey(file.path));
  if (found == folders.end()) return true;
  error = "'" + file.path + "' was a folder in an earlier version (it held " + found->second +
          "): the launcher cannot put a file in its place; choose another name";
  return false;
}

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
  const std::map<std::string, std::string> folders = FoldersOfHistory(feed.history);
  std::set<std::string> current;
  for (const TreeFile& file : tree.files) current.insert(file.path);
  for (const TreeFile& file : tree.files) {
    if (!CheckFolderBecomesFile(folders, file, error)) return false;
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
  for (const std::string& path : feed.history) {
    if (!current.count(path)) stale.push_back(path);
  }
  return stale;
}

}  // namespace publish
