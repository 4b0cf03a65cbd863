// Lookups: every text the player reads, named by a key with its English text as the fallback.
// Called from any thread at any time (the window draws while the updater worker translates its
// messages). For English and a loaded language a text-pointer lookup is one hash probe with no
// lock and no allocation; the pseudo languages allocate only on the first request of each text.
#pragma once

#include <cstdint>
#include <string>

namespace Lang {

// The current language's translation, or the fallback: always the fallback under "en", the
// pseudo text of the fallback under "xx" and "xx-cjk", and the fallback when the key is null,
// empty or not in the catalogue, or (strict mode) when the entry was made from another English
// text. The result stays valid for the life of the process, or of the fallback when it is the
// fallback. A null fallback is taken as "".
const char* Get(const char* key, const char* fallback);

// The same rules, returning a copy; the pseudo text is computed afresh on every call.
std::string Get(const std::string& key, const std::string& fallback);

// Get for a printf format: the translation only when it has the English format's conversions,
// so a mismatched translation never reaches the formatter.
const char* TFmt(const char* key, const char* english_format);

// The English plural ending: "" for 1; "s" otherwise under "en" and "xx", "" in other languages.
const char* PluralS(std::int64_t count);

// True when UMBRAVEL_LANG_STRICT is "1"; read once, on first use.
bool Strict();

}  // namespace Lang
