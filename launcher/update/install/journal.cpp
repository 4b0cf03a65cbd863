#include "launcher/update/install/journal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "launcher/update/feed/safe_path.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"

namespace update {
namespace {

constexpr char kCommitted[] = "COMMITTED";

// Like the C library's atoi, but a number out of range stops at the bounds instead of being
// undefined.
int32_t ReadTarget(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

bool IsChangeLine(const std::string& line) {
  return line.size() >= 3 && (line[0] == 'D' || line[0] == 'N' || line[0] == 'R') &&
         line[1] == '\t' && SafeRelPath(std::string_view(line).substr(2));
}

}  // namespace

std::string JournalText(const Journal& journal) {
  std::string text = std::string(kJournalHeader) + "\n";
  text += "target " + std::to_string(journal.target) + "\n";
  for (const JournalChange& change : journal.changes) {
    text += change.kind;
    text += '\t' + change.path + '\n';
  }
  return text;
}

int WriteJournal(const std::string& folder, const Journal& journal) {
  std::error_code ignored;  // a missing work folder fails the write below
  std::filesystem::create_directories(WorkDir(folder), ignored);
  const std::string draft = JournalDraftPath(folder);
  int result = WriteFile(draft, JournalText(journal), true);
  if (result == 0) result = RenamePath(draft, JournalPath(folder));
  if (result == 0) result = SyncFolder(WorkDir(folder));
  // The work folder may be new since staging: its own entry must be on the disk too.
  if (result == 0) result = SyncFolder(folder);
  if (result != 0) RemoveJournal(folder);
  return result;
}

bool RemoveJournal(const std::string& folder) {
  RemovePath(JournalDraftPath(folder));
  return RemovePath(JournalPath(folder)) == 0 && !PathExists(JournalPath(folder));
}

int FinishJournal(const std::string& folder) {
  const std::string path = JournalPath(folder);
  std::error_code ec;
  const uint64_t length = std::filesystem::file_size(path, ec);
  if (ec) return ec.value();
  const int result = AppendToFile(path, std::string(kCommitted) + "\n");
  if (result != 0) TruncateFile(path, length);  // ignored: the undo that follows cleans up
  return result;
}

bool ReadJournal(const std::string& folder, Journal& journal) {
  journal = Journal();
  std::ifstream in(JournalPath(folder), std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kJournalHeader) return false;
  while (std::getline(in, line)) {
    if (line.rfind("target ", 0) == 0) {
      journal.target = ReadTarget(line.substr(7));
    } else if (line == kCommitted) {
      journal.committed = true;
    } else if (IsChangeLine(line)) {
      journal.changes.push_back({line[0], line.substr(2)});
    }
  }
  return true;
}

}  // namespace update
