// What the launcher's install makes of a game folder, worked out in memory: the verify command
// replays every update a player could run (each version's archives staged in order, then
// committed at once, as update::Transaction does) on the files of the version they start from,
// and compares the outcome with the file index. Pure functions over their arguments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/feed/manifest.h"

namespace publish {

struct FileState {
  uint64_t size = 0;
  std::string sha256;  // lower case
  bool executable = false;
  bool operator==(const FileState&) const = default;
};

// A game folder's files by relative path.
using FileTree = std::map<std::string, FileState>;

// What one archive does when staged: the paths its ".update/deleted.txt" lists, and its files
// (for two entries of one name, the later).
struct ArchiveContents {
  std::vector<std::string> deleted;
  FileTree files;
};

// Every readable archive of a feed, by file name.
using Catalogue = std::map<std::string, ArchiveContents>;

// Stages `archives` in order onto `start` and commits them as one install. False with the
// reason when the launcher's commit would fail (a folder or a file in the way), or with an
// empty reason when an archive is not in the catalogue (it was reported as unreadable).
bool ModelInstall(const FileTree& start, const std::vector<update::Archive>& archives,
                  const Catalogue& catalogue, FileTree& result, std::string& error);

// The first `limit` differences of `got` from `want`, as "missing P", "extra P", "other bytes of
// P", "P is not executable" or "P is executable".
std::vector<std::string> Differences(const FileTree& got, const FileTree& want, size_t limit);

}  // namespace publish
