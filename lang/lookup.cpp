#include "lang/lookup.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lang/catalogue.h"
#include "lang/current.h"
#include "lang/format_specs.h"
#include "lang/hash8.h"
#include "lang/language.h"
#include "lang/pseudo.h"

namespace Lang {
namespace {

// Pseudo texts by English text, one table per pseudo language. Entries are never removed, so the
// pointers handed out stay valid; allocated once and kept for threads still running at exit.
struct PseudoCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> texts[2];
};

PseudoCache& Cache() {
  static PseudoCache* cache = new PseudoCache();
  return *cache;
}

// Caller guarantees `code` is a pseudo language and `english` is not empty.
const char* CachedPseudo(const std::string& code, const char* english) {
  PseudoCache& cache = Cache();
  auto& texts = cache.texts[code == "xx-cjk" ? 1 : 0];
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = texts.find(std::string_view(english));
  if (it == texts.end()) it = texts.emplace(english, Pseudo(english, code)).first;
  return it->second.c_str();
}

// A translation made from another English text than the one asked with is stale.
bool HiddenAsStale(const Entry& entry, std::string_view english) {
  return Strict() && !entry.source_hash.empty() && Hash8(english) != entry.source_hash;
}

}  // namespace

const char* Get(const char* key, const char* fallback) {
  if (!fallback) fallback = "";
  const std::string& code = Current();
  if (code == "en") return fallback;
  if (IsTest(code)) return *fallback ? CachedPseudo(code, fallback) : fallback;
  if (!key || !*key) return fallback;
  const Entry* entry = Find(key);
  if (!entry || entry->translation.empty() || HiddenAsStale(*entry, fallback)) return fallback;
  return entry->translation.c_str();
}

std::string Get(const std::string& key, const std::string& fallback) {
  const std::string& code = Current();
  if (code == "en") return fallback;
  if (IsTest(code)) return fallback.empty() ? std::string() : Pseudo(fallback, code);
  const Entry* entry = Find(key);
  if (!entry || entry->translation.empty() || HiddenAsStale(*entry, fallback)) return fallback;
  return entry->translation;
}

const char* TFmt(const char* key, const char* english_format) {
  const char* text = Get(key, english_format);
  if (!english_format || text == english_format) return text;
  // Every loaded translation already passed OnlyKnownPercents; checking again here keeps any
  // other way into the catalogue from handing printf a "%" it would misread.
  return SameSpecs(english_format, text) && OnlyKnownPercents(text) ? text : english_format;
}

const char* PluralS(std::int64_t count) {
  if (count == 1) return "";
  const std::string& code = Current();
  return (code == "en" || code == "xx") ? "s" : "";
}

bool Strict() {
  static const bool strict = [] {
    const char* value = std::getenv("UMBRAVEL_LANG_STRICT");
    return value && std::strcmp(value, "1") == 0;
  }();
  return strict;
}

}  // namespace Lang
