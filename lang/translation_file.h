// Translation files: the rows of the ".tsv" files under the game's Data/Lang/<code> folder and
// the entries they make. Lang::Load and Lang::ParseInto read rows with ReadRows into a catalogue
// under construction, on the loading thread; the functions themselves are pure.
//
// A file is UTF-8 read as raw bytes: an optional byte-order mark, lines ended by LF or CR LF,
// comments ("#...") and empty lines skipped, and rows of tab-separated columns
//   key <TAB> translation (with escapes) [<TAB> source hash [<TAB> ignored...]]
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Lang {

struct Entry {
  std::string translation;  // column 2 unescaped; may be empty when made only of "\r" escapes
  std::string source_hash;  // column 3 as written (Lang::Hash8 of the English text); may be empty
};

// Keys are looked up by string view without building a std::string: every key is longer than the
// small-string buffer, so a temporary key would cost an allocation per lookup.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};
using EntryMap = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

// The counters of one load; each starts at zero.
struct LoadStats {
  std::uint64_t files = 0;         // ".tsv" files found, whether or not they could be opened
  std::uint64_t translations = 0;  // rows accepted: new keys and rows that replaced an earlier one
  std::uint64_t empty = 0;         // rows whose translation is missing or decodes to nothing
  std::uint64_t refused = 0;       // refused: see Refusal
  std::uint64_t duplicates = 0;    // accepted rows whose key was already present
};

// Why a row's translation is refused; the key then stays English, as for an empty row.
enum class Refusal {
  kNone,
  kNameToken,    // holds the name token opening "⟦" (ContainsNameToken)
  kBadUtf8,      // not well-formed UTF-8 (IsWellFormedUtf8)
  kNulByte,      // holds a NUL byte: every text drawn or printed would end there, so a row
                 // beginning with one would blank its label
  kLonePercent,  // a printf format with a "%" that is neither "%%" nor a conversion
};

// The first reason, in the order above, for which the loader refuses column 2 unescaped.
Refusal RefusalOf(std::string_view translation);

// Column 2's escapes: \\ a backslash, \n a line feed, \t a tab, \r nothing at all. A backslash
// before any other character, or at the end, stays and the next character reads normally.
std::string Unescape(std::string_view text);

// True when the text holds the name token opening "⟦" (U+27E6), closed or not.
bool ContainsNameToken(std::string_view text);

// The structure of UTF-8 only: lead bytes followed by the right number of continuation bytes.
// Overlong forms and surrogates pass.
bool IsWellFormedUtf8(std::string_view text);

// Reads every row of one file's text into `entries`, adding to `stats` (not `files`). A later
// row for a key already present replaces it. Refused rows are logged with their key.
void ReadRows(std::string_view text, EntryMap& entries, LoadStats& stats);

}  // namespace Lang
