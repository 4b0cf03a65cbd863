// update::SafeRelPath: the one test every relative path from outside (an archive entry, a
// journal line, a file-index line) passes before the update engine joins it to the game folder.
// Pure function; called from the updater worker.
#pragma once

#include <string_view>

namespace update {

// True only for 1 to 1,024 bytes of well-formed UTF-8 (a Mac's disk takes no other names; the
// publisher checks its files with this same test), neither beginning nor ending with "/",
// without control bytes, DEL, ":" or "\", whose "/"-separated components are none empty, "."
// or "..", and whose first component is not one of the updater's own folders (".update",
// ".updater", ".update-tmp").
bool SafeRelPath(std::string_view path);

}  // namespace update
