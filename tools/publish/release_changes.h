// What a new version changes against the last published one: the files to ship in its patch
// and the paths to delete, refusing changes that the launcher could not install on a Mac
// (a file where an earlier version had a folder, names that differ only in case). Called by the
// release command; pure over its arguments.
#pragma once

#include <string>
#include <vector>

#include "tools/publish/feed.h"
#include "tools/publish/game_tree.h"

namespace publish {

struct Changes {
  std::vector<const TreeFile*> files;  // new, or with other bytes or another executable bit
  std::vector<std::string> deleted;    // paths of the last version that the new one lacks
};

// Compares `tree` with the feed's latest version. `patch_archives` are the file names of the
// archives the feed's patches list: a file whose index line names any other archive is shipped
// again, since that archive may leave the list.
bool CompareWithFeed(const Feed& feed, const GameTree& tree,
                     const std::vector<std::string>& patch_archives, Changes& changes,
                     std::string& error);

// The paths a full install must delete so that it leaves no file of an earlier version behind:
// every path ever published that the new version lacks.
std::vector<std::string> StalePaths(const Feed& feed, const GameTree& tree);

}  // namespace publish
