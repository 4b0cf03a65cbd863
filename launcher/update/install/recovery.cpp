#include "launcher/update/install/recovery.h"

#include <filesystem>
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

// A commit only makes real folders in the stage and the backup. Through a link there, the change
// is none of ours, and following it would move files beside the game folder.
bool Foreign(const std::string& folder, const JournalChange& change) {
  return PassesThroughLink(StageDir(folder), change.path) ||
         PassesThroughLink(BackupDir(folder), change.path);
}

// The undo goes in two rounds, as the commit does, so that no mix of kept and lost renames can
// lose a file. First, what the update put in place leaves, back into the stage (a new file is
// never deleted: undoing again must find it there, not take the restored file for a new one);
// only once those moves are on the disk do the previous files come back from the backup. Were a
// previous file's return kept and the new file's departure lost, the next undo would find a file
// with neither a backup nor a staged copy and take it for a new one.

// Round one for one change; false when the update's file could not leave (its predecessor then
// cannot come back, and the change waits for the next attempt).
bool TakeOut(const std::string& folder, const JournalChange& change) {
  if (Foreign(folder, change)) return true;
  const ChangePaths paths = PathsOf(folder, change);
  if (!PathExists(paths.target)) return true;
  const bool staged = PathExists(paths.staged);
  if (change.kind == 'N') return staged || MovePatiently(paths.target, paths.staged, nullptr);
  if (PathExists(paths.backup)) {
    // With a backup present, what stands at the target is the new file (or a stranger).
    if (change.kind == 'R' && !staged) return MovePatiently(paths.target, paths.staged, nullptr);
    RemovePath(paths.target);  // ignored: the return from the backup fails if it is still there
    return true;
  }
  // A file that was new: nothing was there before it.
  if (change.kind == 'R' && !staged && !MovePatiently(paths.target, paths.staged, nullptr)) {
    RemovePath(paths.target);  // ignored: a new file left in place loses nothing of the player's
  }
  return true;
}

// Round two for one change: the previous file back from the backup; false when it could not.
bool PutBack(const std::string& folder, const JournalChange& change) {
  if (change.kind == 'N' || Foreign(folder, change)) return true;
  const ChangePaths paths = PathsOf(folder, change);
  if (!PathExists(paths.backup)) return true;
  if (PathExists(paths.target)) return false;  // round one could not clear the way
  return MovePatiently(paths.backup, paths.target, nullptr);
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
    // A new file's way back into the stage may have made folders there.
    for (std::string at = ParentOf(paths.staged); at.size() >= StageDir(folder).size();
         at = ParentOf(at)) {
      if (!folders.insert(at).second) break;
    }
  }
  std::vector<std::string> existing;
  for (const std::string& path : folders) {
    if (IsFolder(path)) existing.push_back(path);
  }
  return existing;
}

// The folders a deletion emptied (and the commit removed) are made again before the previous
// files come back into them, and round one's flush puts them on the disk first: a move into a
// folder whose own entry a cut lost would lose the player's file.
void MakeFoldersBack(const std::string& folder, const Journal& journal) {
  for (const JournalChange& change : journal.changes) {
    if (change.kind == 'N' || Foreign(folder, change)) continue;
    const ChangePaths paths = PathsOf(folder, change);
    if (!PathExists(paths.backup) || IsFolder(ParentOf(paths.target))) continue;
    std::error_code ignored;  // a folder that cannot be made fails the move into it
    std::filesystem::create_directories(ParentOf(paths.target), ignored);
  }
}

}  // namespace

bool UndoJournal(const std::string& folder, const Journal& journal) {
  MakeFoldersBack(folder, journal);
  bool all_back = true;
  for (auto change = journal.changes.rbegin(); change != journal.changes.rend(); ++change) {
    if (!TakeOut(folder, *change)) all_back = false;
  }
  if (SyncPaths({}, FoldersOf(folder, journal)) != 0) return false;
  for (auto change = journal.changes.rbegin(); change != journal.changes.rend(); ++change) {
    if (!PutBack(folder, *change)) all_back = false;
  }
  if (!all_back) return false;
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
    CleanWorkDir(folder, JournalEnd::kCommitted);
    return line;
  }
  if (!UndoJournal(folder, journal)) {
    return "could not undo an interrupted update yet (a file is in use); it will be tried again";
  }
  return "undid an interrupted update";
}

}  // namespace update
