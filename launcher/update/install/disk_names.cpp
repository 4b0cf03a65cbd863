/*
 * Resolves a relative path one component at a time: lstat decides whether the entry exists, and
 * the folder's cached listing supplies its spelling. Inode numbers are consulted only when an
 * entry is found but its name is not listed. Listings live as long as the object, so later renames
 * go unseen.
 */
#include "launcher/update/install/disk_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace update {

DiskNames::Listing& DiskNames::Read(const std::string& folder) {
  const auto [at, fresh] = listings_.try_emplace(folder);
  if (!fresh) return at->second;
  // A folder that cannot be read lists nothing: its entries keep the spelling asked for.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) at->second.names.insert(entry->d_name);
    closedir(dir);
  }
  return at->second;
}

// The folder's own spelling of the entry that `name` found (the file `device`, `inode`).
std::string DiskNames::Listed(const std::string& folder, const std::string& name, dev_t device,
                              ino_t inode) {
  Listing& listing = Read(folder);
  if (listing.names.count(name)) return name;
  if (!listing.identified) {
    listing.identified = true;
    for (const std::string& entry : listing.names) {
      struct stat info;
      if (lstat((folder + "/" + entry).c_str(), &info) == 0) {
        // Hard links share one device and inode, so the first name in sorted order is kept.
        listing.by_file.try_emplace({info.st_dev, info.st_ino}, entry);
      }
    }
  }
  const auto found = listing.by_file.find({device, inode});
  return found == listing.by_file.end() ? name : found->second;
}

// With "Data/map.dat" on disk, "data/MAP.DAT" first yields "Data/", then "map.dat" looked up
// inside the corrected folder; "data/new.txt" yields "Data/new.txt".
std::string DiskNames::Spelling(const std::string& relative) {
  std::string folder = base_, spelled;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string name = relative.substr(start, slash - start);
    struct stat info;
    if (lstat((folder + "/" + name).c_str(), &info) != 0) {
      return spelled + relative.substr(start);
    }
    const std::string listed = Listed(folder, name, info.st_dev, info.st_ino);
    spelled += listed;
    if (slash < relative.size()) spelled += '/';
    folder += "/" + listed;
    start = slash + 1;
  }
  return spelled;
}

}  // namespace update
