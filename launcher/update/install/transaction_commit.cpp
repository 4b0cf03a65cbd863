// Transaction::Commit: the journal, the renames, and the way back when one of them fails.
#include <cerrno>

#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/move_patiently.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

constexpr uint64_t kProgressEvery = 512;

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

bool Transaction::ApplyChange(const JournalChange& change, std::string& error,
                              std::string& detail) {
  const std::string target = folder_ + "/" + change.path;
  const std::string staged = StageDir(folder_) + "/" + change.path;
  if (change.kind == 'N') {
    if (PathExists(target)) {
      error = "something is in the way of the new folder " + change.path;
      return false;
    }
    return MovePatiently(staged, target, nullptr);
  }
  if (IsFolder(target)) {
    error = "a folder is in the way of " + change.path;
    return false;
  }
  if (PathExists(target) &&
      !MovePatiently(target, BackupDir(folder_) + "/" + change.path, &detail)) {
    return false;
  }
  if (change.kind == 'R') return MovePatiently(staged, target, &detail);
  PruneEmptyFolders(folder_, ParentOf(target));
  return true;
}

bool Transaction::Apply(const std::vector<JournalChange>& list, std::string& error) {
  for (uint64_t k = 0; k < list.size(); ++k) {
    if (progress_ && k % kProgressEvery == 0) progress_(k, list.size());
    std::string detail;
    if (!ApplyChange(list[k], error, detail)) {
      if (error.empty()) error = "cannot replace " + list[k].path;
      if (!detail.empty()) error += ": " + detail;
      return false;
    }
  }
  if (progress_) progress_(list.size(), list.size());
  return true;
}

// After a failed commit: everything back, the changes forgotten. Always false.
bool Transaction::Fail(const Journal& journal) {
  UndoJournal(folder_, journal);  // a backup it cannot return stays, with the journal, for Recover
  changes_.clear();
  return false;
}

bool Transaction::Commit(int32_t target, std::string& error, Cleanup cleanup) {
  error.clear();
  // An earlier commit's backups are still waiting to go back: this commit would overwrite
  // its journal and delete them.
  if (Refuse(error)) return false;
  Journal journal{target, false, ListChanges()};
  if (WriteJournal(folder_, journal) != 0) {
    error = "cannot write the update journal (disk full?)";
    // A journal that could not be removed is harmless while the stage it names is still there:
    // undoing it finds every staged file unmoved. Only without a journal may the stage go.
    if (PathExists(JournalPath(folder_))) changes_.clear();
    else Abandon();
    return false;
  }
  RemovePath(BackupDir(folder_));  // ignored: a stale backup is only overwritten
  if (!Apply(journal.changes, error)) return Fail(journal);
  if (FinishJournal(folder_) != 0) {
    error = "cannot finish the update journal";
    return Fail(journal);
  }
  if (target >= 0 && !WriteInstalledVersion(folder_, target, error)) {
    changes_.clear();  // the journal says COMMITTED: the next Recover records the version
    return false;
  }
  if (cleanup == Cleanup::kNow) {
    CleanWorkDir(folder_);
  } else {
    RemoveJournal(folder_);  // one that cannot go is finished again by the next Recover
  }
  changes_.clear();
  return true;
}

}  // namespace update
