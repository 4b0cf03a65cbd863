// Helpers that write translation files for translators: a template holding every key of the
// sources, and filling in the source-hash column of rows that were translated without one.
// Both keep to the row format that Lang::ReadRows reads. Pure functions; main.cpp writes the
// results to disk.
#pragma once

#include <string>
#include <string_view>

#include "lang/translation_file.h"
#include "tools/lang_check/key_collector.h"

namespace lang_check {

// The text written in column 2 for a translation: backslashes, line feeds and tabs as the
// escapes that Lang::Unescape reads back, so Unescape(EscapeColumn(t)) == t.
std::string EscapeColumn(std::string_view text);

// A translation file for `code` with one row per key of the sources, each after a comment that
// holds the English text: the existing translation and source hash when `entries` has the key,
// otherwise an empty translation (the launcher keeps English until it is written) and the hash
// of the current English.
std::string WriteTemplate(const std::string& code, const SourceKeys& keys,
                          const Lang::EntryMap& entries);

// The file's text with Lang::Hash8 of the English written into every row that has a
// translation, no source hash and a key of the sources. Everything else, line ends and a
// byte-order mark included, is kept byte for byte. `filled` counts the rows changed. A stale
// hash is left alone: only the translator can tell whether the translation still fits.
std::string FillHashes(std::string_view text, const SourceKeys& keys, int& filled);

}  // namespace lang_check
