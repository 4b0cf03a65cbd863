#include "launcher/update/install/work_dir.h"

#include <sys/stat.h>

#include "launcher/update/install/system_calls.h"

namespace update {

std::string WorkDir(const std::string& folder) { return folder + "/.updater"; }
std::string StageDir(const std::string& folder) { return WorkDir(folder) + "/stage"; }
std::string BackupDir(const std::string& folder) { return WorkDir(folder) + "/backup"; }
std::string JournalPath(const std::string& folder) { return WorkDir(folder) + "/journal.txt"; }
std::string JournalDraftPath(const std::string& folder) {
  return WorkDir(folder) + "/journal.txt.new";
}

void CleanWorkDir(const std::string& folder, JournalEnd end) {
  // A journal that stays must keep its stage and backup: undoing it again needs both. Its
  // removal is therefore on the disk before they go: a power cut could otherwise keep the
  // journal and lose the staged files, and undoing it again would take each restored file that
  // has neither a staged copy nor a backup for a new one and remove it. (A journal removed by an
  // earlier call may not be on the disk yet either: but for a committed one, the flush is made
  // whenever anything is left.)
  if (RemovePath(JournalPath(folder)) != 0) return;
  RemovePath(JournalDraftPath(folder));
  if (!PathExists(BackupDir(folder)) && !PathExists(StageDir(folder))) return;
  if (end == JournalEnd::kUndone && SyncFolder(WorkDir(folder)) != 0) return;
  RemovePath(BackupDir(folder));
  RemovePath(StageDir(folder));
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool PassesThroughLink(const std::string& base, const std::string& relative) {
  if (IsLink(base)) return true;
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    if (IsLink(base + "/" + relative.substr(0, slash))) return true;
  }
  return false;
}

}  // namespace update
