// The updater's work folder inside a game folder G: G/.updater with the stage, the backup and
// the journal of an install. Owns the names of these paths and their clean-up. Called from the
// updater worker (the install transaction and its recovery).
#pragma once

#include <string>

namespace update {

// folder + "/.updater".
std::string WorkDir(const std::string& folder);
// The staged new files, at their relative paths.
std::string StageDir(const std::string& folder);
// During a commit, the previous files, at their relative paths.
std::string BackupDir(const std::string& folder);
std::string JournalPath(const std::string& folder);
// Where the journal is written before it is renamed into place, so that a journal is either
// complete or absent: recovery never reads this name.
std::string JournalDraftPath(const std::string& folder);

// What became of the journal whose work folder is cleaned.
enum class JournalEnd {
  kUndone,     // undone, or not known: its removal goes on the disk before the stage and backup
  kCommitted,  // committed: recovery would only finish it, needing neither stage nor backup
};

// Removes the journal (first, so that no journal ever outlives the stage it refers to; after an
// undo, its removal is flushed before anything else goes), then the backup and the stage with
// everything in them. When the journal cannot be removed, or its removal cannot be flushed,
// nothing else is; other failures are ignored: what stays behind is cleaned again by the next
// recovery. The work folder itself and its downloads stay.
void CleanWorkDir(const std::string& folder, JournalEnd end = JournalEnd::kUndone);

// True when something (a file, a folder or a link, which is not followed) is at `path`.
bool PathExists(const std::string& path);
// True when a folder (not a link to one) is at `path`.
bool IsFolder(const std::string& path);
// True when `base`, or a folder on the way from it to base + "/" + `relative`, is a symbolic
// link. The last component is not looked at: a link there is moved as itself, never followed.
bool PassesThroughLink(const std::string& base, const std::string& relative);

}  // namespace update
