// update::Transaction: installs an update or a repair into a game folder all at once. New files
// are first staged in G/.updater/stage; the commit then renames everything into place under a
// journal, keeping every replaced or deleted file in G/.updater/backup, so that a failure or a
// crash at any point can be undone (recovery.h). Runs on the updater worker; staging uses the
// zip reader's extraction workers internally.
//
// The update service constructs one for G, calls Stage for each archive of the plan in order (or
// StageOnly per archive for a repair), Abandon when any of these fails, then Commit once. A later
// archive's change of a path overrides an earlier one's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/update/install/journal.h"
#include "launcher/update/zip/zip_reader.h"

namespace update {

class Transaction {
 public:
  // Called with (changes done, changes in total) during a commit, once every 512 changes and
  // once at the end, on the committing thread.
  using Progress = std::function<void(uint64_t done, uint64_t total)>;

  explicit Transaction(std::string folder);

  // Stages one archive: deletes what its ".update/deleted.txt" lists and extracts every other
  // file entry. `progress` goes to ZipReader::ExtractAll and may cancel.
  [[nodiscard]] bool Stage(const std::string& archive, std::string& error,
             const ZipReader::Progress& progress = nullptr);
  // Stages only the named entries of an archive (a repair).
  [[nodiscard]] bool StageOnly(const std::string& archive, const std::vector<std::string>& names,
                 std::string& error);
  // The size on disk of the staged files to install; a file that cannot be measured counts 0.
  uint64_t StagedBytes() const;
  // Removes the stage with everything in it and forgets every change.
  void Abandon();
  // Who removes the backup and the stage once a commit has succeeded: the commit itself, or the
  // caller (with CleanWorkDir) after it has told the player, since removing a large backup can
  // take a while. Left over by a process that ends first, they go at the next Recover.
  enum class Cleanup { kNow, kByCaller };

  // Moves every change into the game folder under a journal, then records `target` as the
  // installed version (-1 records none) and removes the journal. On failure the game folder
  // holds exactly its previous files again, except after "COMMITTED" is on the disk, when only
  // the version is left to recovery.
  [[nodiscard]] bool Commit(int32_t target, std::string& error, Cleanup cleanup = Cleanup::kNow);

  void SetProgress(Progress progress) { progress_ = std::move(progress); }
  // Relative path -> true (a staged file to install) or false (a file to delete), ordered by
  // the bytes of the path.
  const std::map<std::string, bool>& changes() const { return changes_; }

  // The journal changes a commit would make now: R and D in path order where every ancestor
  // folder exists, then one N per missing top folder that receives new files.
  std::vector<JournalChange> ListChanges() const;

 private:
  // What a round of the commit must flush before the next may start.
  struct FlushSet {
    std::set<std::string> files;
    std::set<std::string> folders;
  };

  bool Refuse(std::string& error) const;
  bool MoveOut(const JournalChange& change, std::string& error, std::string& detail,
               FlushSet& flush);
  bool MoveIn(const JournalChange& change, std::string& error, std::string& detail,
              FlushSet& flush);
  static void AddFolderChain(std::string folder, const std::string& top, FlushSet& flush);
  static bool AddTree(const std::string& top, FlushSet& flush);
  bool MakeBackupFolders(const std::vector<JournalChange>& list) const;
  static int Sync(const FlushSet& flush);
  bool Apply(const std::vector<JournalChange>& list, std::string& error);
  bool Fail(const Journal& journal);

  std::string folder_;
  std::map<std::string, bool> changes_;
  Progress progress_;
};

}  // namespace update
