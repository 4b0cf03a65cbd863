#include "launcher/update/install/recovery.h"

#include <set>
#include <vector>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/move_patiently.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

struct ChangePaths {
  std::string target;
  std::string backup;
  std::string staged;
};

ChangePaths PathsOf(const std::string& folder, const JournalChange& change) {
  return {folder + "/" + change.path, BackupDir(folder) + "/" + change.path,
          StageDir(folder) + "/" + change.path};
}

// Puts one change back; false only when a previous file could not be returned from the backup
// (or a new folder could not leave), which leaves the change for the next attempt.
bool UndoChange(const std::string& folder, const JournalChange& change) {
  // A commit only makes real folders in the stage and the backup. Through a link there, the
  // change is none of ours, and following it would move files beside the game folder.
  if (PassesThroughLink(StageDir(folder), change.path) ||
      PassesThroughLink(BackupDir(folder), change.path)) {
    return true;
  }
  const ChangePaths paths = PathsOf(folder, change);
  if (change.kind == 'N') {
    if (!PathExists(paths.target) || PathExists(paths.staged)) return true;
    return MovePatiently(paths.target, paths.staged, nullptr);
  }
  const bool staged = PathExists(paths.staged);
  if (PathExists(paths.backup)) {
    if (PathExists(paths.target)) {
      // With a backup present, what stands at the target is the new file (or a stranger):
      // the new file goes back into the stage, so that undoing again finds it there.
      if (change.kind == 'R' && !staged) {
        if (!MovePatiently(paths.target, paths.staged, nullptr)) return false;
      } else {
        RemovePath(paths.target);  // ignored: the move below fails if it is still there
      }
    }
    return MovePatiently(paths.backup, paths.target, nullptr);
  }
  // A file that was new: nothing was there before it.
  if (change.kind == 'R' && !staged && PathExists(paths.target) &&
      !MovePatiently(paths.target, paths.staged, nullptr)) {
    RemovePath(paths.target);  // ignored: a new file left in place loses nothing of the player's
  }
  return true;
}

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The folders an undo changed entries in, as far as they still exist.
std::vector<std::string> FoldersOf(const std::string& folder, const Journal& journal) {
  std::set<std::string> folders{folder};
  for (const JournalChange& change : journal.changes) {
    const ChangePaths paths = PathsOf(folder, change);
    for (std::string at = ParentOf(paths.target); at.size() > folder.size(); at = ParentOf(at)) {
      if (!folders.insert(at).second) break;
    }
    folders.insert(ParentOf(paths.backup));
    folders.insert(ParentOf(paths.staged));
  }
  std::vector<std::string> existing;
  for (const std::string& path : folders) {
    if (IsFolder(path)) existing.push_back(path);
  }
  return existing;
}

}  // namespace

bool UndoJournal(const std::string& folder, const Journal& journal) {
  bool all_back = true;
  for (auto change = journal.changes.rbegin(); change != journal.changes.rend(); ++change) {
    if (!UndoChange(folder, *change)) all_back = false;
  }
  if (!all_back) return false;
  // The renames back must be on the disk before the journal that could repeat them goes.
  // Until the moves back are on the disk, the journal that can repeat them stays.
  if (SyncPaths({}, FoldersOf(folder, journal)) != 0) return false;
  CleanWorkDir(folder);
  return true;
}

bool UndoPending(const std::string& folder) {
  Journal journal;
  return ReadJournal(folder, journal) && !journal.committed;
}

std::string Recover(const std::string& folder) {
  Journal journal;
  if (!ReadJournal(folder, journal)) {
    if (PathExists(StageDir(folder)) || PathExists(BackupDir(folder))) CleanWorkDir(folder);
    return "";
  }
  if (journal.committed) {
    std::string line = "finished an interrupted repair";
    if (journal.target >= 0) {
      std::string ignored;  // a version that cannot be written is read as the old one: no harm
      (void)WriteInstalledVersion(folder, journal.target, ignored);
      line = "finished the update to version " + std::to_string(journal.target);
    }
    CleanWorkDir(folder);
    return line;
  }
  if (!UndoJournal(folder, journal)) {
    return "could not undo an interrupted update yet (a file is in use); it will be tried again";
  }
  return "undid an interrupted update";
}

}  // namespace update
