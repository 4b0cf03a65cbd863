// The journal of an install's commit (G/.updater/journal.txt): the changes about to be made to
// the game folder, and after all of them the line "COMMITTED". Recovery reads it to finish or
// undo a commit that a crash or a power cut interrupted. Owns the format and its durable
// writing; called from the updater worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace update {

// One change of a commit. R: install the staged file at path, keeping any previous file as a
// backup. D: delete the file at path, keeping it as a backup. N: the folder at path does not
// exist in the game folder; the whole staged folder is moved into place.
struct JournalChange {
  char kind = 'R';
  std::string path;  // relative to the game folder

  bool operator==(const JournalChange&) const = default;
};

struct Journal {
  int32_t target = -1;  // the version to record; -1 records none (a repair)
  bool committed = false;
  std::vector<JournalChange> changes;
};

// The first line of every journal, exactly.
inline constexpr char kJournalHeader[] = "UB-UPDATE-JOURNAL 1";

// The journal's text up to, not including, "COMMITTED".
std::string JournalText(const Journal& journal);

// Writes the journal of `folder` so that it is on the disk, complete, before the first change:
// the text goes to a draft that is flushed and then renamed into place, and the work folder and
// the game folder are flushed. Returns 0, or the errno of the failure after removing what was written (the caller
// checks PathExists(JournalPath(folder)) for a journal that could not be removed).
int WriteJournal(const std::string& folder, const Journal& journal);

// Removes the journal and its draft; false when a journal stays behind.
bool RemoveJournal(const std::string& folder);

// Marks the journal committed: "COMMITTED" is appended and flushed. The caller has flushed
// everything the commit renamed or staged first: after a power cut, a committed journal is
// finished, never undone. On failure the journal is cut back to what it held, so
// that it never claims a commit that is being undone. Returns 0 or the errno.
int FinishJournal(const std::string& folder);

// Reads the journal of `folder`. False when there is none or its first line is not exactly the
// header. Lines that are not understood, and changes whose path is not safe, are skipped.
bool ReadJournal(const std::string& folder, Journal& journal);

}  // namespace update
