#include "launcher/update/feed/file_index.h"

#include <limits>

#include "launcher/update/feed/gunzip.h"
#include "launcher/update/feed/safe_path.h"

namespace update {
namespace {

bool IsGzip(std::string_view data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1F &&
         static_cast<unsigned char>(data[1]) == 0x8B;
}

// The digits up to the first other byte, as strtoull reads them; a number too large for 64 bits
// stops at the largest value, as strtoull's does.
uint64_t ReadSize(std::string_view text) {
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (most - digit) / 10) return most;
    value = value * 10 + digit;
  }
  return value;
}

// Splits off the text up to the next `separator` (or the end) and moves `rest` past it.
std::string_view NextField(std::string_view& rest, char separator, bool& found) {
  const size_t at = rest.find(separator);
  found = at != std::string_view::npos;
  const std::string_view field = rest.substr(0, at);
  rest = found ? rest.substr(at + 1) : std::string_view();
  return field;
}

// The fifth field: a flag an older publisher never wrote, and one this launcher does not know
// (a later publisher's), both leave the execute bit unsaid.
FileIndexEntry::Mode ModeOf(std::string_view field) {
  if (field.empty()) return FileIndexEntry::Mode::kPlain;
  if (field == "x") return FileIndexEntry::Mode::kExecutable;
  return FileIndexEntry::Mode::kUnsaid;
}

bool ReadLine(std::string_view line, const std::map<std::string, Archive>& offered,
              FileIndexEntry& entry) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view fields[4];
  bool found = true;
  for (int i = 0; i < 3; ++i) {
    fields[i] = NextField(line, '\t', found);
    if (!found) return false;
  }
  fields[3] = NextField(line, '\t', found);
  // Launchers before the fifth field stop at the fourth tab, as this one stops at the fifth.
  entry.mode = found ? ModeOf(NextField(line, '\t', found)) : FileIndexEntry::Mode::kUnsaid;
  if (!SafeRelPath(fields[0])) return false;
  if (offered.find(std::string(fields[3])) == offered.end()) return false;
  entry.path = fields[0];
  entry.size = ReadSize(fields[1]);
  entry.sha256 = fields[2];
  entry.archive = fields[3];
  return true;
}

}  // namespace

std::map<std::string, Archive> OfferedArchives(const Manifest& manifest,
                                               std::string_view platform) {
  std::map<std::string, Archive> offered;
  const auto offer = [&](const std::vector<Archive>& archives) {
    for (const Archive& archive : archives) {
      if (ServesPlatform(archive, platform)) offered.emplace(archive.file, archive);
    }
  };
  offer(manifest.full_archives);
  for (const Patch& patch : manifest.patches) offer(patch.archives);
  return offered;
}

bool ReadFileIndex(std::string_view data, const std::map<std::string, Archive>& offered,
                   std::vector<FileIndexEntry>& entries, std::string& error) {
  entries.clear();
  std::string unpacked;
  if (IsGzip(data)) {
    if (!Gunzip(data, unpacked)) {
      error = "the file list is damaged (its gzip data does not unpack)";
      return false;
    }
    data = unpacked;
  }
  while (!data.empty()) {
    bool found = false;
    const std::string_view line = NextField(data, '\n', found);
    FileIndexEntry entry;
    if (ReadLine(line, offered, entry)) entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace update
