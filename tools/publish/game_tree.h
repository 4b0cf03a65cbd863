// The complete new version of a game as a publisher hands it over: a folder read into a sorted
// list of files with their sizes, SHA-256 and executable bits, refusing whatever the launcher
// could not install (links, unsafe or colliding names). Called by the release command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/progress.h"

namespace publish {

struct TreeFile {
  std::string path;    // relative, "/" separators; passes update::SafeRelPath
  std::string source;  // the file on disk
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  bool executable = false;  // any execute bit, as the launcher's extraction reads it
};

struct GameTree {
  std::vector<TreeFile> files;        // ordered by the bytes of the path, as the launcher orders
  std::vector<std::string> left_out;  // found at the top and not published; a folder ends in "/"
  bool include_update_ini = false;    // as ScanGameTree was asked
};

// Reads `folder` whole. Empty folders are not published (archives carry files only), nor the
// launcher's own files and work folder (".updater/") at the top, nor a top-level update.ini
// unless `include_update_ini`: the app bundle brings the game's own copy, which a published one
// would fight. False with a message naming the offending path when the folder cannot be read or
// holds something that an update could not carry. Files are hashed on `threads` workers (below
// 1: one per processor), with `progress` ("hashing the game") on the calling thread.
bool ScanGameTree(const std::string& folder, GameTree& tree, std::string& error,
                  bool include_update_ini = false, int threads = 1,
                  const ProgressFn& progress = nullptr);

// The top-level names that the launcher writes into a game folder itself.
bool IsLauncherOwnFile(const std::string& path);

}  // namespace publish
