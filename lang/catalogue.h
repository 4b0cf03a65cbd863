// The translation catalogue: the process-wide, immutable table of the loaded language's
// translations. Lang::Load (start-up and the window's language picker, main thread) and
// Lang::ParseInto build a new catalogue and publish it in one atomic step; Lang::Get reads the
// current one from any thread without a lock. A replaced catalogue is never freed, so the text
// pointers that lookups hand out stay valid for the life of the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lang/translation_file.h"

namespace Lang {

struct Catalogue {
  std::string code;  // the language it was built for; empty for the start-up and cleared ones
  EntryMap entries;
  // The catalogue this one replaced. Old catalogues are kept alive for readers that still hold
  // their texts, and stay reachable through this chain rather than leaked.
  const Catalogue* replaced = nullptr;
};

// The current catalogue (one atomic load, no lock); an empty one before anything was loaded.
// Any thread.
const Catalogue& CurrentCatalogue();

// Reads every ".tsv" file of folder/code in name order and publishes the result; a key in two
// files takes the row of the file that sorts last. For "", "en", "xx" and "xx-cjk" publishes an
// empty catalogue without looking at the disk. Stores the counters through `stats` when given.
// Returns true when at least one ".tsv" file was found. `folder` is the game folder followed by
// "/Data/Lang", or the launcher's own Lang folder for a language the game has no file for.
bool Load(const std::string& folder, std::string_view code, LoadStats* stats = nullptr);

// The first call runs Load for the current language and logs a summary line; every call returns
// the counters of that first load. For the start-up thread only.
const LoadStats& LoadCurrentOnce(const std::string& game_folder);

// Adds the rows of a translation text to a copy of the current catalogue and publishes the copy.
void ParseInto(std::string_view text, LoadStats& stats);

// Publishes an empty catalogue.
void Clear();

// Number of keys in the current catalogue.
size_t Size();

// The current catalogue's entry for the key, or null.
const Entry* Find(std::string_view key);

}  // namespace Lang
