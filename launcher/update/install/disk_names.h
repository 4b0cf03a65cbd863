// update::DiskNames: the spelling a disk keeps for a path. A disk that ignores case and the form
// of accents (a Mac's, by default) finds "data/MAP.DAT" when it holds "Data/map.dat": the
// commit keeps a replaced file in the backup under the spelling the disk gave it, and the undo
// puts it back under that spelling, so that an undone update leaves every name as it was.
// Used by one commit or one undo on the updater worker; each folder is read once, when first
// asked about, and taken as unchanged afterwards (the entries asked about have not moved).
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace update {

class DiskNames {
 public:
  explicit DiskNames(std::string base) : base_(std::move(base)) {}

  // `relative` (below the base folder) with each component that names an existing entry
  // spelled as its folder lists it; from the first component that names nothing, as given. A
  // disk that compares names byte for byte gives `relative` back.
  std::string Spelling(const std::string& relative);

 private:
  struct Listing {
    std::set<std::string> names;
    bool identified = false;  // `by_file` is read only for a name the folder does not list
    std::map<std::pair<dev_t, ino_t>, std::string> by_file;
  };
  Listing& Read(const std::string& folder);
  std::string Listed(const std::string& folder, const std::string& name, dev_t device,
                     ino_t inode);

  std::string base_;
  std::map<std::string, Listing> listings_;
};

}  // namespace update
