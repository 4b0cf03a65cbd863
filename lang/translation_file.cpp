#include "lang/translation_file.h"

#include "lang/format_specs.h"
#include "lang/logger.h"

namespace Lang {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNameToken = "\xE2\x9F\xA6";  // ⟦

// Expected continuation bytes after a lead byte; -1 for a byte that cannot start a character.
int ContinuationCount(unsigned char byte) {
  if (byte < 0x80) return 0;
  if ((byte & 0xE0) == 0xC0) return 1;
  if ((byte & 0xF0) == 0xE0) return 2;
  if ((byte & 0xF8) == 0xF0) return 3;
  return -1;
}

// The reason as the load's log says it.
const char* LogReason(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNameToken:
    case Refusal::kBadUtf8:
      return "name token or bad UTF-8";
    case Refusal::kNulByte:
      return "a NUL byte";
    case Refusal::kLonePercent:
      return "a printf format with a lone %";
    case Refusal::kNone:
      break;
  }
  return "";
}

// The next column of a row: the bytes up to the next tab or the end. Moves `rest` past the tab;
// a missing column reads as empty.
std::string_view NextColumn(std::string_view& rest) {
  const size_t tab = rest.find('\t');
  const std::string_view column = rest.substr(0, tab);
  rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  return column;
}

void ReadRow(std::string_view line, EntryMap& entries, LoadStats& stats) {
  const size_t first_tab = line.find('\t');
  // No tab, or an empty key: not a row, and not counted.
  if (first_tab == std::string_view::npos || first_tab == 0) return;
  const std::string_view key = line.substr(0, first_tab);
  std::string_view rest = line.substr(first_tab + 1);
  const std::string_view translation_column = NextColumn(rest);
  if (translation_column.empty()) {
    ++stats.empty;
    return;
  }
  const std::string_view hash_column = NextColumn(rest);
  std::string translation = Unescape(translation_column);
  // A column of escapes alone (such as \r) decodes to nothing: the English text stays, as for an
  // empty column, so no caller ever meets an empty translation.
  if (translation.empty()) {
    ++stats.empty;
    return;
  }
  if (const Refusal refusal = RefusalOf(translation); refusal != Refusal::kNone) {
    ++stats.refused;
    Log("lang: row refused (" + std::string(LogReason(refusal)) + "): " + std::string(key));
    return;
  }
  auto [it, added] = entries.try_emplace(std::string(key));
  if (!added) ++stats.duplicates;
  it->second.translation = std::move(translation);
  it->second.source_hash = std::string(hash_column);
  ++stats.translations;
}

}  // namespace

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '\\' || (next != '\\' && next != 'n' && next != 't' && next != 'r')) {
      out += text[i];
      continue;
    }
    if (next == '\\') out += '\\';
    if (next == 'n') out += '\n';
    if (next == 't') out += '\t';
    ++i;  // "\r" gives nothing at all
  }
  return out;
}

Refusal RefusalOf(std::string_view translation) {
  if (ContainsNameToken(translation)) return Refusal::kNameToken;
  if (!IsWellFormedUtf8(translation)) return Refusal::kBadUtf8;
  if (translation.find('\0') != std::string_view::npos) return Refusal::kNulByte;
  // A translation with printf conversions is a format: a "%" in it that is neither "%%" nor a
  // conversion printf reads as one of its own, taking an argument never passed. Texts without
  // conversions (a brace text's "({}%)") keep their percent signs; Lang::TFmt never hands them
  // to printf.
  if (!OnlyKnownPercents(translation) && !PrintfSpecs(translation).empty()) {
    return Refusal::kLonePercent;
  }
  return Refusal::kNone;
}

bool ContainsNameToken(std::string_view text) {
  return text.find(kNameToken) != std::string_view::npos;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int count = ContinuationCount(static_cast<unsigned char>(text[i]));
    if (count < 0 || text.size() - i - 1 < static_cast<size_t>(count)) return false;
    for (int k = 1; k <= count; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += count;
  }
  return true;
}

void ReadRows(std::string_view text, EntryMap& entries, LoadStats& stats) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    ReadRow(line, entries, stats);
  }
}

}  // namespace Lang
