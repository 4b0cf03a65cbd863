// Recovery of an interrupted install: update::Recover reads the journal that a crash, a power
// cut or a failed commit left in G/.updater and finishes a committed install or undoes an
// interrupted one; update::UndoJournal is the undo, shared with the commit's own failure path.
// The update service runs Recover on its worker before every check, update and repair.
#pragma once

#include <string>

#include "launcher/update/install/journal.h"

namespace update {

// Undoes the journal's changes, from the last to the first; changes never applied pass through
// unharmed, and undoing twice is the same as undoing once (a new file is moved back into the
// stage, never deleted, so a second pass cannot mistake a restored file for a new one). When
// everything is back in place, the work folder is cleaned and the result is true. When a backup
// cannot be moved back, or the moves back cannot be flushed to the disk, the journal, the backup
// and the stage all stay for the next Recover to try again, and the result is false.
bool UndoJournal(const std::string& folder, const Journal& journal);

// True while a journal that was not committed waits to be undone: nothing may stage, commit or
// abandon in the work folder until Recover has undone it.
bool UndoPending(const std::string& folder);

// "" when there was nothing to do; otherwise a line saying what was done:
// "finished the update to version " + target, "finished an interrupted repair" (a committed
// journal without a version), "undid an interrupted update", or, when a file could not be put
// back yet, "could not undo an interrupted update yet (a file is in use); it will be tried
// again".
std::string Recover(const std::string& folder);

}  // namespace update
