/*
 * Replays an install on maps instead of a disk. Stage folds all archives into one ChangeMap,
 * CheckWay tests that map against the starting tree, and only then does ModelInstall copy the tree
 * and apply the changes, so a failed run leaves `result` as it was. Differences then compares such
 * an outcome with the expected tree.
 */
#include "tools/publish/install_model.h"

#include <optional>

namespace publish {
namespace {

// Path -> the file to install, or nothing for a deletion; later archives override earlier ones.
using ChangeMap = std::map<std::string, std::optional<FileState>>;

bool Stage(const std::vector<update::Archive>& archives, const Catalogue& catalogue,
           ChangeMap& changes) {
  for (const update::Archive& archive : archives) {
    const auto found = catalogue.find(archive.file);
    if (found == catalogue.end()) return false;
    // Deletions go in before the same archive's files, so a path that is both listed and carried
    // ends up as a file.
    for (const std::string& path : found->second.deleted) changes[path] = std::nullopt;
    for (const auto& [path, state] : found->second.files) changes[path] = state;
  }
  return true;
}

// The commit handles "a" before "a/b": a folder still at "a" fails the change of "a", and a
// file that stays at "a" fails a new "a/b".
bool CheckWay(const FileTree& start, const ChangeMap& changes, std::string& error) {
  for (const auto& [path, state] : changes) {
    // Finds the first path inside a folder called `path`, if there is one: for "a" the search for
    // "a/" lands on "a/b", while "a.txt" sorts before it and "ab" fails the prefix test.
    const auto below = start.lower_bound(path + "/");
    if (below != start.end() && below->first.compare(0, path.size() + 1, path + "/") == 0) {
      error = "a folder is in the way of " + path;
      return false;
    }
    if (!state) continue;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string ancestor = path.substr(0, slash);
      const auto change = changes.find(ancestor);
      // Deleting "a" in the same install clears the way for "a/b", because the deletion is
      // committed first.
      const bool deleted = change != changes.end() && !change->second;
      if (start.count(ancestor) && !deleted) {
        error = "the file " + ancestor + " is in the way of " + path;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ModelInstall(const FileTree& start, const std::vector<update::Archive>& archives,
                  const Catalogue& catalogue, FileTree& result, std::string& error) {
  // Stage gives no reason of its own, so this is what leaves the message empty for an unknown
  // archive.
  error.clear();
  ChangeMap changes;
  if (!Stage(archives, catalogue, changes) || !CheckWay(start, changes, error)) return false;
  result = start;
  for (const auto& [path, state] : changes) {
    if (state) result[path] = *state;
    else result.erase(path);
  }
  return true;
}

std::vector<std::string> Differences(const FileTree& got, const FileTree& want, size_t limit) {
  std::vector<std::string> found;
  const auto note = [&](const std::string& text) {
    if (found.size() < limit) found.push_back(text);
  };
  for (const auto& [path, state] : want) {
    // Each wanted path yields at most one note, so a wrong execute bit shows only when the bytes
    // match.
    const auto at = got.find(path);
    if (at == got.end()) note("missing " + path);
    else if (at->second.sha256 != state.sha256 || at->second.size != state.size)
      note("other bytes of " + path);
    else if (at->second.executable != state.executable)
      note(path + (state.executable ? " is not executable" : " is executable"));
  }
  for (const auto& [path, state] : got) {
    if (!want.count(path)) note("extra " + path);
  }
  return found;
}

}  // namespace publish
