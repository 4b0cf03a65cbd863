// The checker's verdict on one language: every key of the sources (key_collector.h) against what
// the launcher loads for that language (language_files.h). Pure function.
//
// Errors, which fail the check:
//   - a key without a usable translation (no row, an empty row, a refused row);
//   - printf conversions or named placeholders that differ from the English (Lang::SameSpecs
//     fails, so the launcher would show English), or a lone "%" in a printf format;
//   - brace placeholders ("{}", "{name}") that differ from the English.
// Warnings, for the translator's next pass:
//   - a source hash that is not Lang::Hash8 of the current English (the English changed since the
//     translation was made; strict mode hides such translations), or no source hash at all;
//   - a key that the sources no longer use; a key given twice;
//   - a row the loader refuses whose key keeps an earlier row or is not used (a refused row of a
//     key left without a translation is that key's error).
#pragma once

#include <vector>

#include "tools/lang_check/key_collector.h"
#include "tools/lang_check/language_files.h"
#include "tools/lang_check/problem.h"

namespace lang_check {

std::vector<Problem> CheckLanguage(const SourceKeys& keys, const LanguageFiles& language);

}  // namespace lang_check
