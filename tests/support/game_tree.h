// What a game folder holds, for comparing whole trees in the install tests: every path below
// the folder (the work folder .updater aside) with its type and, for files, the SHA-256 of its
// bytes and whether it is executable.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "launcher/update/feed/sha256.h"

namespace testing_support {

using Tree = std::map<std::string, std::string>;

inline Tree Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string path = fs::relative(it->path(), root).generic_string();
    if (path == ".updater") {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[path] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      tree[path] = "folder";
    } else {
      const bool exec = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
      tree[path] = std::string(exec ? "exec " : "file ") + update::Sha256File(it->path().string());
    }
  }
  return tree;
}

// A game folder as the end-to-end tests compare it: the launcher's own files (its log and the
// player's choices) left out.
inline Tree GameFiles(const std::string& root) {
  Tree tree = Snapshot(root);
  tree.erase("launcher.log");
  tree.erase("launcher.ini");
  return tree;
}

// The first difference between two trees, for a failure message; "" when they are equal.
inline std::string FirstDifference(const Tree& got, const Tree& want) {
  for (const auto& [path, what] : want) {
    const auto found = got.find(path);
    if (found == got.end()) return "missing " + path;
    if (found->second != what) return "changed " + path + " (" + found->second + ")";
  }
  for (const auto& [path, what] : got) {
    if (!want.count(path)) return "extra " + path + " (" + what + ")";
  }
  return "";
}

}  // namespace testing_support
