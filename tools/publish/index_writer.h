// Writes the repair's file index: one line per file, "path<TAB>size<TAB>sha256<TAB>archive"
// and the execute bit ("<TAB>x" for an executable, "<TAB>" for any other), gzip-compressed as a
// whole, in the form update::ReadFileIndex reads. The gzip header carries
// no name and no time, so the same index always gives the same bytes. Pure functions; called by
// the release command.
#pragma once

#include <string>
#include <vector>

#include "launcher/update/feed/file_index.h"

namespace publish {

// The index text, lines in the order given, each ended by a line feed. An entry whose mode is
// unsaid gets no fifth field.
std::string FileIndexText(const std::vector<update::FileIndexEntry>& entries);

// `text` as one gzip member. False only when zlib fails.
bool Gzip(const std::string& text, std::string& out, std::string& error);

}  // namespace publish
