#include "tools/lang_check/language_files.h"

#include <algorithm>

#include "lang/catalogue.h"
#include "tools/lang_check/whole_file.h"

namespace fs = std::filesystem;

namespace lang_check {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Why the row reader refused a row: the loader's own reason for its translation column.
Lang::Refusal RefusalOfRow(std::string_view line) {
  const std::string_view rest = line.substr(line.find('\t') + 1);
  return Lang::RefusalOf(Lang::Unescape(rest.substr(0, rest.find('\t'))));
}

// Notes one row, read on its own by the launcher's row reader.
void NoteRow(std::string_view line, const Place& place, std::map<std::string, Place>& seen,
             std::vector<RowNote>& notes) {
  Lang::EntryMap row;
  Lang::LoadStats stats;
  Lang::ReadRows(line, row, stats);
  const std::string key(line.substr(0, line.find('\t')));
  if (stats.empty) notes.push_back({RowNote::Kind::kEmpty, key, place, {}});
  if (stats.refused) {
    // Field by field: GCC 12 at -O3 takes the brace form's empty `earlier` for uninitialised.
    RowNote refused;
    refused.kind = RowNote::Kind::kRefused;
    refused.key = key;
    refused.place = place;
    refused.refusal = RefusalOfRow(line);
    notes.push_back(std::move(refused));
  }
  if (row.empty()) return;
  const auto [it, added] = seen.try_emplace(row.begin()->first, place);
  if (!added) {
    notes.push_back({RowNote::Kind::kRepeated, it->first, place, it->second});
    it->second = place;
  }
}

// A byte-order mark is skipped at the start of the text only; lines are split as the loader
// splits them, and comment and blank lines never reach the row reader.
void NoteRows(std::string_view text, const std::string& file, std::map<std::string, Place>& seen,
              std::vector<RowNote>& notes) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (int number = 1; !text.empty(); ++number) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    NoteRow(line, Place{file, number}, seen, notes);
  }
}

}  // namespace

std::vector<fs::path> TranslationFiles(const fs::path& folder, const std::string& code) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder / code, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".tsv" && fs::is_regular_file(it->path(), ec)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return files;
}

bool ReadLanguage(const fs::path& folder, const std::string& code, LanguageFiles& out,
                  std::string& error) {
  out = LanguageFiles{code, TranslationFiles(folder, code), {}, {}};
  std::map<std::string, Place> seen;
  for (const fs::path& file : out.files) {
    std::string text;
    if (!ReadWholeFile(file, text, error)) return false;
    NoteRows(text, file.string(), seen, out.notes);
  }
  Lang::Load(folder.string(), code);
  out.entries = Lang::CurrentCatalogue().entries;
  return true;
}

LanguageFiles LanguageFromText(const std::string& code, std::string_view text,
                               const std::string& file) {
  LanguageFiles out{code, {}, {}, {}};
  Lang::LoadStats stats;
  Lang::ReadRows(text, out.entries, stats);
  std::map<std::string, Place> seen;
  NoteRows(text, file, seen, out.notes);
  return out;
}

}  // namespace lang_check
