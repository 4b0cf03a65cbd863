/*
 * Compares one language's loaded entries with the keys of the sources and turns the differences
 * into problems. CheckLanguage runs in passes: the source keys through CheckKey, then entries the
 * sources do not use, then the notes on refused and repeated rows. The helpers append to one list
 * and leave the language field empty; CheckLanguage fills it in for the whole list before sorting.
 * Missing translations and placeholder mismatches are errors, while doubts about hashes, unused
 * keys and dropped or repeated rows are warnings.
 */
#include "tools/lang_check/report.h"

#include "lang/format_specs.h"
#include "lang/hash8.h"
#include "tools/lang_check/placeholders.h"

namespace lang_check {
namespace {

using Severity = Problem::Severity;

// What the loader found wrong with a row it refused.
const char* Reason(Lang::Refusal refusal) {
  // Without a default label, a compiler that warns about unhandled enumerators will point here
  // when a new refusal is added.
  switch (refusal) {
    case Lang::Refusal::kNameToken:
      return "it holds a name token";
    case Lang::Refusal::kBadUtf8:
      return "bad UTF-8";
    case Lang::Refusal::kNulByte:
      return "it holds a NUL byte";
    case Lang::Refusal::kLonePercent:
      return "a printf format with a lone %";
    case Lang::Refusal::kNone:
      break;
  }
  return "";
}

std::string Refused(const RowNote& note) {
  return "the row at " + Describe(note.place) + " was refused: " + Reason(note.refusal);
}

// Why a key has no entry, when a row for it was dropped by the loader.
std::string WhyMissing(const std::string& key, const std::vector<RowNote>& notes) {
  std::string why;
  // The loop does not stop at a match, so when several rows of a key were dropped, the last one
  // gives the reason.
  for (const RowNote& note : notes) {
    if (note.key != key) continue;
    if (note.kind == RowNote::Kind::kEmpty)
      why = " (the row at " + Describe(note.place) + " is empty)";
    if (note.kind == RowNote::Kind::kRefused) why = " (" + Refused(note) + ")";
  }
  return why;
}

// A refused row that no missing translation explains: its key keeps an earlier row, or the
// sources do not use it. Either way the translator's text is not what the launcher shows.
void NoteRefusedRows(const SourceKeys& keys, const LanguageFiles& language,
                     std::vector<Problem>& out) {
  for (const RowNote& note : language.notes) {
    if (note.kind != RowNote::Kind::kRefused) continue;
    // CheckKey has already reported such a key as missing, with the reason for its last dropped
    // row, so a warning here would repeat it.
    if (keys.count(note.key) && !language.entries.count(note.key)) continue;  // WhyMissing's
    out.push_back({"", note.key, Refused(note), Severity::kWarning});
  }
}

void CheckPlaceholders(const std::string& key, const SourceText& source,
                       const std::string& translation, std::vector<Problem>& out) {
  // The lone % is looked for only when the conversions agree, so one slip is not reported twice,
  // and only when a use goes through TFmt: in a text that is never formatted, "100%" is plain
  // wording.
  if (!Lang::SameSpecs(source.english, translation)) {
    out.push_back({"", key,
                   "printf conversions differ: English " + DescribeSpecs(source.english) +
                       ", translation " + DescribeSpecs(translation),
                   Severity::kError});
  } else if (source.format && HasLonePercent(translation)) {
    out.push_back(
        {"", key, "a lone % in a printf format (write %% for a percent sign)", Severity::kError});
  }
  const std::vector<std::string> english_braces = BracePlaceholders(source.english);
  const std::vector<std::string> braces = BracePlaceholders(translation);
  // Both lists are sorted, so order is ignored but number is not: "{a} {b}" matches "{b} {a}",
  // while "{} {}" differs from "{}".
  if (english_braces != braces) {
    out.push_back({"", key,
                   "brace placeholders differ: English " + DescribeList(english_braces) +
                       ", translation " + DescribeList(braces),
                   Severity::kError});
  }
}

void CheckHash(const std::string& key, const SourceText& source, const Lang::Entry& entry,
               std::vector<Problem>& out) {
  // Without a hash there is nothing to compare, so the row cannot be called stale or current.
  if (entry.source_hash.empty()) {
    out.push_back({"", key, "no source hash (umbravel-lang-check --fill-hashes writes it)",
                   Severity::kWarning});
    return;
  }
  const std::string now = Lang::Hash8(source.english);
  // The hash covers the whole English text, so even a changed comma marks the translation as
  // stale; it is a warning because the wording may still fit.
  if (entry.source_hash != now) {
    out.push_back({"", key,
                   "stale: translated from another English text (source hash " + entry.source_hash +
                       ", the English now " + now + "): " + Quoted(source.english),
                   Severity::kWarning});
  }
}

void CheckKey(const std::string& key, const SourceText& source, const LanguageFiles& language,
              std::vector<Problem>& out) {
  const auto found = language.entries.find(key);
  if (found == language.entries.end()) {
    out.push_back(
        {"", key,
         "missing translation" + WhyMissing(key, language.notes) + " of " + Quoted(source.english),
         Severity::kError});
    // With no entry there is no translation or hash to examine, so the remaining checks are
    // skipped.
    return;
  }
  const Lang::Entry& entry = found->second;
  CheckPlaceholders(key, source, entry.translation, out);
  CheckHash(key, source, entry, out);
}

}  // namespace

std::vector<Problem> CheckLanguage(const SourceKeys& keys, const LanguageFiles& language) {
  std::vector<Problem> out;
  for (const auto& [key, source] : keys) CheckKey(key, source, language, out);
  for (const auto& [key, entry] : language.entries) {
    if (!keys.count(key)) out.push_back({"", key, "not used in the sources", Severity::kWarning});
  }
  NoteRefusedRows(keys, language, out);
  for (const RowNote& note : language.notes) {
    // Refused rows were handled above, and an empty row matters only as the reason for a missing
    // translation.
    if (note.kind != RowNote::Kind::kRepeated) continue;
    out.push_back({"", note.key,
                   "given twice: the row at " + Describe(note.place) + " replaces the one at " +
                       Describe(note.earlier),
                   Severity::kWarning});
  }
  for (Problem& p : out) p.language = language.code;
  // All problems carry the same language here, so this groups them by key; within a key the order
  // of the passes stays, with a placeholder error ahead of a hash warning.
  SortProblems(out);
  return out;
}

}  // namespace lang_check
