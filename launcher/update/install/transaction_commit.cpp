// Transaction::Commit: the journal, the renames, and the way back when one of them fails.
#include <cerrno>
#include <cstring>
#include <filesystem>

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

// `folder` and each folder above it up to `top`: a folder made by a move needs its entry in its
// parent on the disk too.
void Transaction::AddFolderChain(std::string folder, const std::string& top, FlushSet& flush) {
  while (folder.size() > top.size() && flush.folders.insert(folder).second) {
    folder = ParentOf(folder);
  }
  flush.folders.insert(top);
}

// Every file and folder below `top`; false when the folder cannot be read to its end (a file
// left out would not be flushed).
bool Transaction::AddTree(const std::string& top, FlushSet& flush) {
  flush.folders.insert(top);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::filesystem::file_status status = it->symlink_status();
    if (std::filesystem::is_directory(status)) flush.folders.insert(it->path().string());
    else if (std::filesystem::is_regular_file(status)) flush.files.insert(it->path().string());
  }
  return !ec;
}

// The backup's folders are made and on the disk before anything moves into them: a move into a
// folder whose own entry a power cut lost would lose the file.
bool Transaction::MakeBackupFolders(const std::vector<JournalChange>& list) const {
  FlushSet flush;
  for (const JournalChange& change : list) {
    if (change.kind == 'N' || !PathExists(folder_ + "/" + change.path)) continue;
    const std::string folder = ParentOf(BackupDir(folder_) + "/" + change.path);
    std::error_code ignored;  // a folder that cannot be made fails the move into it
    std::filesystem::create_directories(folder, ignored);
    AddFolderChain(folder, WorkDir(folder_), flush);
  }
  return flush.folders.empty() || Sync(flush) == 0;
}

int Transaction::Sync(const FlushSet& flush) {
  // A folder pruned after its last file left is gone; its parent's flush records that.
  std::vector<std::string> folders;
  for (const std::string& folder : flush.folders) {
    if (IsFolder(folder)) folders.push_back(folder);
  }
  return SyncPaths({flush.files.begin(), flush.files.end()}, folders);
}

// A commit's renames go in two rounds so that no power cut can lose a file the player had: every
// file to replace or delete first moves into the backup, and only once those moves are on the
// disk do the staged files move in. A file system may keep any unflushed rename and lose
// another; were a staged file's rename kept and its predecessor's move into the backup lost, the
// predecessor would be gone.
bool Transaction::MoveOut(const JournalChange& change, std::string& error, std::string& detail,
                          FlushSet& flush) {
  const std::string target = folder_ + "/" + change.path;
  if (change.kind == 'N') return true;
  if (IsFolder(target)) {
    error = "a folder is in the way of " + change.path;
    return false;
  }
  if (PathExists(target)) {
    if (!MovePatiently(target, BackupDir(folder_) + "/" + change.path, &detail)) return false;
    flush.folders.insert(ParentOf(BackupDir(folder_) + "/" + change.path));
    flush.folders.insert(ParentOf(target));
  }
  if (change.kind == 'D') {
    PruneEmptyFolders(folder_, ParentOf(target));
    AddFolderChain(ParentOf(target), folder_, flush);
  }
  return true;
}

bool Transaction::MoveIn(const JournalChange& change, std::string& error, std::string& detail,
                         FlushSet& flush) {
  const std::string target = folder_ + "/" + change.path;
  const std::string staged = StageDir(folder_) + "/" + change.path;
  if (change.kind == 'D') return true;
  if (change.kind == 'N' && PathExists(target)) {
    error = "something is in the way of the new folder " + change.path;
    return false;
  }
  if (!MovePatiently(staged, target, change.kind == 'N' ? nullptr : &detail)) return false;
  flush.folders.insert(ParentOf(staged));
  AddFolderChain(ParentOf(target), folder_, flush);
  return true;
}

bool Transaction::Apply(const std::vector<JournalChange>& list, std::string& error) {
  if (!MakeBackupFolders(list)) {
    error = "cannot finish the update journal";
    return false;
  }
  for (const bool in : {false, true}) {
    FlushSet flush;
    for (uint64_t k = 0; k < list.size(); ++k) {
      if (in && progress_ && k % kProgressEvery == 0) progress_(k, list.size());
      std::string detail;
      const bool moved = in ? MoveIn(list[k], error, detail, flush)
                            : MoveOut(list[k], error, detail, flush);
      if (!moved) {
        if (error.empty()) error = "cannot replace " + list[k].path;
        if (!detail.empty()) error += ": " + detail;
        return false;
      }
    }
    if (Sync(flush) != 0) {
      error = "cannot finish the update journal";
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
  // The staged files are on the disk, bytes and names, before a journal names them: undoing a
  // journal after a power cut takes a new file that is neither staged nor backed up for one
  // that came in, and must never find one that the cut lost.
  // An earlier commit's backup (one its caller never removed) goes first, and for good: undoing
  // this journal would otherwise put its files back over the game.
  RemovePath(BackupDir(folder_));
  FlushSet stage;
  stage.folders.insert(WorkDir(folder_));
  int failed = 0;  // what the system said, when a flush or the journal's write failed
  if (PathExists(BackupDir(folder_)) || !AddTree(StageDir(folder_), stage) ||
      (failed = Sync(stage)) != 0 || (failed = WriteJournal(folder_, journal)) != 0) {
    error = "cannot write the update journal";
    if (failed != 0) error += std::string(" (") + std::strerror(failed) + ")";
    // A journal that could not be removed is harmless while the stage it names is still there:
    // undoing it finds every staged file unmoved. Only without a journal may the stage go.
    if (PathExists(JournalPath(folder_))) changes_.clear();
    else Abandon();
    return false;
  }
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
    CleanWorkDir(folder_, JournalEnd::kCommitted);
  } else {
    RemoveJournal(folder_);  // one that cannot go is finished again by the next Recover
  }
  changes_.clear();
  return true;
}

}  // namespace update
