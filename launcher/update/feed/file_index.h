// The repair's file index: every file of a complete installation with its size, SHA-256 and the
// archive that holds it. The update list names the index (Manifest::files_index); the repair job
// downloads it and reads it here, on the updater worker.
//
// Format: lines separated by line feeds, each "path<TAB>size<TAB>sha256<TAB>archive", optionally
// followed by "<TAB>x" for an executable file or "<TAB>" for any other (the execute bit, signed
// with the list as the zip directory's modes are not), the whole optionally gzip-compressed.
// Launchers before the fifth field read up to the fourth tab only, so they skip it. Lines the
// repair could not act on safely are skipped, not refused.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/update/feed/manifest.h"

namespace update {

struct FileIndexEntry {
  // The execute bit the index gives the file (its fifth field).
  enum class Mode {
    kUnsaid,      // no fifth field (an index written before it existed) or one not understood
    kPlain,       // an empty fifth field
    kExecutable,  // "x"
  };

  std::string path;     // relative to the game folder, "/" separators, passed SafeRelPath
  uint64_t size = 0;    // bytes
  std::string sha256;   // as written in the index
  std::string archive;  // file name of an offered archive that holds the file
  Mode mode = Mode::kUnsaid;
};

// The archives the list offers for `platform`, by file name: the full install's archives, then
// every patch's in list order; when two share a name, the first one met stays.
std::map<std::string, Archive> OfferedArchives(const Manifest& manifest, std::string_view platform);

// Clears `entries` and reads the index's lines in file order, unpacking it first when it begins
// with the gzip bytes 1F 8B. Skipped: lines of fewer than four fields, unsafe paths, archives
// not in `offered`. Text after a fifth tab is ignored (room for later fields). False only when
// gzip data does not unpack.
[[nodiscard]] bool ReadFileIndex(std::string_view data, const std::map<std::string, Archive>& offered,
                   std::vector<FileIndexEntry>& entries, std::string& error);

}  // namespace update
