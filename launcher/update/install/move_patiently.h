// update::MovePatiently: the one way in which an install's commit and its undo move files and
// folders, retrying a file that another program holds; and update::PruneEmptyFolders, which
// tidies the folders a deletion emptied. Called from the updater worker. Its renames and pauses
// go through system_calls.h, where tests make a file "in use" (EBUSY) and skip the pauses.
#pragma once

#include <string>

namespace update {

// Renames `from` to `to`, creating the parent folders of `to` first. Up to 8 attempts, pausing
// 50, 100, ... 3,200 ms between them (6.35 s in all) unless `from` has vanished. On giving up,
// `detail` (when not null) receives the translated "it is in use by another program ..." text
// with the system's reason when the file is busy (EBUSY, ETXTBSY), else the system's reason
// alone, and the result is false.
[[nodiscard]] bool MovePatiently(const std::string& from, const std::string& to, std::string* detail);

// Removes `folder` while it is an empty folder (not a link) below `game_folder`, then its
// parent, and so on up to, not including, the game folder.
void PruneEmptyFolders(const std::string& game_folder, std::string folder);

}  // namespace update
