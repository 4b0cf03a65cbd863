/*
 * Builds new translation files from the source keys and completes existing ones row by row.
 * WriteTemplate walks the ordered key map and emits a comment line and a row for each key, while
 * FillHashes cuts a text into lines and asks FillRow about each. An empty result from FillRow
 * means "keep this line as it is", so comments, blank lines and finished rows are copied through.
 */
#include "tools/lang_check/file_writer.h"

#include "lang/hash8.h"

namespace lang_check {
namespace {

// The row with the hash filled in, or "" when it needs none. `line` has no line end.
std::string FillRow(std::string_view line, const SourceKeys& keys) {
  const size_t first = line.find('\t');
  // A tab at position 0 would mean an empty key, and a line without a tab has no translation
  // column.
  if (line.empty() || line.front() == '#' || first == std::string_view::npos || first == 0)
    return {};
  const std::string_view key = line.substr(0, first);
  const std::string_view rest = line.substr(first + 1);
  const size_t second = rest.find('\t');
  const std::string_view translation = rest.substr(0, second);
  // A row of two columns has no second tab; the hash then comes out empty, which counts as not yet
  // written.
  const std::string_view after =
      second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  const size_t third = after.find('\t');
  const std::string_view hash = after.substr(0, third);
  const auto source = keys.find(std::string(key));
  if (translation.empty() || !hash.empty() || source == keys.end()) return {};
  std::string row = std::string(key) + "\t" + std::string(translation) + "\t" +
                    Lang::Hash8(source->second.english);
  // Further columns are kept with their leading tab: "k\tt\t\tnote" becomes "k\tt\t<hash>\tnote".
  if (third != std::string_view::npos) row += std::string(after.substr(third));
  return row;
}

}  // namespace

std::string EscapeColumn(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

std::string WriteTemplate(const std::string& code, const SourceKeys& keys,
                          const Lang::EntryMap& entries) {
  std::string out = "# " + code +
                    " translations of the Umbravel launcher.\n"
                    "# Columns: key, translation, Lang::Hash8 of the English text it translates.\n"
                    "# A row with an empty translation leaves the text in English.\n";
  for (const auto& [key, source] : keys) {
    const auto found = entries.find(key);
    const bool translated = found != entries.end();
    // An existing hash is kept even when the English has changed since, so a stale translation can
    // still be recognised; an entry without a hash gets the current one.
    const std::string hash = translated && !found->second.source_hash.empty()
                                 ? found->second.source_hash
                                 : Lang::Hash8(source.english);
    out += "\n# " + EscapeColumn(source.english) + "\n";
    out += key + "\t" + (translated ? EscapeColumn(found->second.translation) : "") + "\t" + hash +
           "\n";
  }
  return out;
}

std::string FillHashes(std::string_view text, const SourceKeys& keys, int& filled) {
  filled = 0;
  std::string out;
  out.reserve(text.size() + 1024);
  for (bool first = true; !text.empty(); first = false) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    const std::string_view ending = end == std::string_view::npos ? "" : "\n";
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const bool cr = line.ends_with('\r');
    // The carriage return is taken off before the row is split, or it would count as part of the
    // last column; it is put back below.
    if (cr) line.remove_suffix(1);
    // The byte-order mark stays in front of the first row's key, where the loader skips it.
    const bool bom = first && line.starts_with("\xEF\xBB\xBF");
    const std::string row = FillRow(bom ? line.substr(3) : line, keys);
    if (row.empty()) {
      out += line;
    } else {
      out += (bom ? "\xEF\xBB\xBF" : "") + row;
      ++filled;
    }
    out += std::string(cr ? "\r" : "") + std::string(ending);
  }
  return out;
}

}  // namespace lang_check
