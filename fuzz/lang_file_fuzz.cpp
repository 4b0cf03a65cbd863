// A translation file on any bytes, read row by row as Lang::Load and Lang::ParseInto read it
// (ParseInto publishes each result for the rest of the process, so the fuzzer drives the rows
// reader itself), then lookups through the entries it made.
#include "fuzz/fuzz_support.h"
#include "lang/format_specs.h"
#include "lang/translation_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Lang::EntryMap entries;
  Lang::LoadStats stats;
  Lang::ReadRows(fuzz::AsText(data, size), entries, stats);
  for (const auto& [key, entry] : entries) {
    fuzz::Require(Lang::IsWellFormedUtf8(entry.translation), "accepted rows are UTF-8");
    fuzz::Require(!Lang::ContainsNameToken(entry.translation), "no name token gets through");
    Lang::PrintfSpecs(entry.translation);
  }
  fuzz::Require(stats.translations >= entries.size(), "every entry was counted");
  return 0;
}
