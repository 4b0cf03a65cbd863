/*
 * Turns a folder into a GameTree in passes: Walk and AddFile collect the files and stop at the
 * first thing an update cannot carry, then the list is sorted, checked for names that differ only
 * in case, and hashed on workers. Hashing comes last because it alone reads file contents, so a
 * bad name is reported without that wait. The workers fill in elements of `tree.files` in place,
 * so the vector must not grow or be reordered while they run.
 */
#include "tools/publish/game_tree.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <vector>

#include "launcher/update/feed/safe_path.h"
#include "launcher/update/feed/sha256.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// Folds A to Z only, whatever the locale; other bytes, such as those of multi-byte UTF-8 letters,
// pass unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A Mac's disk ignores case: two spellings of one name (a file, or a folder on the way to one)
// would land on one file or one folder there.
bool CheckCaseCollisions(const std::vector<TreeFile>& files, std::string& error) {
  std::map<std::string, std::string> spelling;  // lower-case prefix -> first spelling met
  for (const TreeFile& file : files) {
    // Checks each folder on the way and then the whole path. After "Data/a.bin" the map holds
    // "data" -> "Data"; "data/b.bin" then looks up "data", finds the other spelling and is
    // refused, though the two file names differ.
    for (size_t end = file.path.find('/'); ; end = file.path.find('/', end + 1)) {
      const std::string prefix = file.path.substr(0, end);
      const auto [at, fresh] = spelling.try_emplace(LowerAscii(prefix), prefix);
      if (!fresh && at->second != prefix) {
        error = "'" + at->second + "' and '" + prefix +
                "' would be one name on a Mac's disk, which ignores case";
        return false;
      }
      // At npos the prefix was the full path, so the loop may end only after that one has been
      // checked too.
      if (end == std::string::npos) break;
    }
  }
  return true;
}

bool AddFile(const fs::directory_entry& entry, const fs::file_status& status,
             const std::string& path, GameTree& tree, std::string& error) {
  if (!fs::is_regular_file(status)) {
    error = "the game folder holds something that is neither a file nor a folder: " + path;
    return false;
  }
  const bool top = path.find('/') == std::string::npos;
  // Applies to the top level alone: "VERSION" is left out, while "data/VERSION" is published as a
  // game file. Tested before SafeRelPath, so these names are set aside whatever that check would
  // say.
  if (top && (IsLauncherOwnFile(path) || (path == "update.ini" && !tree.include_update_ini))) {
    tree.left_out.push_back(path);
    return true;
  }
  if (!update::SafeRelPath(path)) {
    error = "the launcher would refuse the path '" + path + "'";
    return false;
  }
  std::error_code ec;
  TreeFile file;
  file.path = path;
  file.source = entry.path().string();
  file.size = entry.file_size(ec);
  file.executable = (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                              fs::perms::others_exec)) != fs::perms::none;
  tree.files.push_back(std::move(file));
  return true;
}

// One folder's entries, descending into its folders; `prefix` is the folder's relative path.
bool Walk(const fs::path& folder, const std::string& prefix, GameTree& tree, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A failed increment sets `ec` and ends the loop just as the last entry does; the check after
  // the loop tells the two apart, so a half-read folder is not taken for a complete one.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    // Looks at the link itself, not its target. A status that followed links would show a linked
    // folder as a plain one, and the walk could leave the game folder or go round in circles.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) {
      error = "the game folder holds a symbolic link, which updates do not carry: " + path;
      return false;
    }
    // The launcher's work folder in a game folder it has run in: downloads, stage, journal.
    if (prefix.empty() && name == ".updater" && fs::is_directory(status)) {
      // The slash marks a folder. A plain file named ".updater" does not get here and goes through
      // AddFile like any other.
      tree.left_out.push_back(name + "/");
      continue;
    }
    const bool ok = fs::is_directory(status) ? Walk(it->path(), path, tree, error)
                                             : AddFile(*it, status, path, tree, error);
    if (!ok) return false;
  }
  if (ec) {
    error = "cannot read the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool HashFiles(std::vector<TreeFile>& files, std::string& error, int threads,
               const ProgressFn& progress) {
  Progress counts{"hashing the game", 0, files.size(), 0, 0};
  for (const TreeFile& file : files) counts.all_bytes += file.size;
  std::atomic<uint64_t> done_files{0}, done_bytes{0};
  // Each worker writes only its own files' marks; read once the workers are joined.
  std::vector<char> unreadable(files.size(), 0);
  const auto report = [&] {
    counts.files = done_files;
    // The total comes from the sizes seen during the walk; a file that has grown since would
    // otherwise push the count past it.
    counts.bytes = std::min(done_bytes.load(), counts.all_bytes);
    if (progress) progress(counts);
  };
  const bool hashed = RunOnWorkers(
      files.size(), ChooseThreads(threads),
      [&](size_t i) {
        TreeFile& file = files[i];
        uint64_t before = 0;
        // The callback receives the running total for this file, so only the growth is added:
        // totals of 100 and then 250 add 100 and then 150.
        file.sha256 = update::Sha256File(file.source, [&](uint64_t read) {
          done_bytes += read - before;
          before = read;
          return true;
        });
        ++done_files;
        // An empty digest is how Sha256File shows failure. The marks are char because vector<bool>
        // packs its elements into shared words, which workers could not write independently.
        unreadable[i] = file.sha256.empty();
        return !unreadable[i];
      },
      report);
  if (hashed) {
    // The last periodic report may predate the final files, so one more shows the finished counts.
    report();
    return true;
  }
  // Several workers may have failed; the message names the first marked file in path order.
  const size_t first = std::find(unreadable.begin(), unreadable.end(), 1) - unreadable.begin();
  error = "cannot read " + files[first].source;
  return false;
}

}  // namespace

bool IsLauncherOwnFile(const std::string& path) {
  return path == "VERSION" || path == "VERSION.new" || path == "launcher.ini" ||
         path == "launcher.log";
}

bool ScanGameTree(const std::string& folder, GameTree& tree, std::string& error,
                  bool include_update_ini, int threads, const ProgressFn& progress) {
  tree = GameTree();
  // Set before the walk, since AddFile reads it to decide about update.ini.
  tree.include_update_ini = include_update_ini;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "cannot read the game folder " + folder + ": " +
            (ec ? ec.message() : std::string("not a folder"));
    return false;
  }
  if (!Walk(folder, "", tree, error)) return false;
  // Directory order is unspecified, so sorting is what makes the result repeatable. The comparison
  // is by bytes: "data.txt" comes before "data/x", as '.' is below '/'.
  std::sort(tree.files.begin(), tree.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
  std::sort(tree.left_out.begin(), tree.left_out.end());
  return CheckCaseCollisions(tree.files, error) &&
         HashFiles(tree.files, error, threads, progress);
}

}  // namespace publish
