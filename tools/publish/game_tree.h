// The complete new version of a game as a publisher hands it over: a folder read into a sorted
// list of files with their sizes, SHA-256 and executable bits, refusing whatever the launcher
// could not install (links, unsafe or colliding names). Called by the release command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  std::vector<std::string> left_out;  // the launcher's own files found at the top, not published
};

// Reads `folder` whole. Empty folders are not published (archives carry files only). False with
// a message naming the offending path when the folder cannot be read or holds something that
// an update could not carry.
bool ScanGameTree(const std::string& folder, GameTree& tree, std::string& error);

// The top-level names that the launcher writes into a game folder itself.
bool IsLauncherOwnFile(const std::string& path);

}  // namespace publish
