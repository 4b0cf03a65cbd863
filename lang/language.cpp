/*
 * Maps free-form language and locale text onto the library's codes and answers questions about
 * those codes. Normalize folds the text, then compares it with known names and prefixes;
 * FromLocale and OsDefault build on it and turn test codes away, so a system locale never selects
 * a pseudo language. The tables are function-local statics, only read once built.
 */
#include "lang/language.h"

#include <SDL_locale.h>
#include <SDL_stdinc.h>

#include <cctype>
#include <cstdlib>

namespace Lang {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Trimmed, lower-cased, "_" made "-", cut at the first "." or "@" (ko_KR.UTF-8 -> ko-kr).
std::string Fold(std::string_view text) {
  // The cast matters: UTF-8 bytes can be negative as char, which isspace does not accept.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string folded;
  for (char c : text) {
    if (c == '.' || c == '@') break;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    folded += (c == '_') ? '-' : c;
  }
  return folded;
}

// Accepts the code alone or followed by "-": "en-gb" counts as "en", "eng" does not.
bool IsLanguage(std::string_view folded, std::string_view code) {
  return folded == code || (StartsWith(folded, code) && folded.size() > code.size() &&
                            folded[code.size()] == '-');
}

// An empty variable counts as unset, so OsDefault moves on to the next name.
const char* EnvIfSet(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

}  // namespace

const std::vector<Language>& Languages() {
  static const std::vector<Language> table = {
      {"en", "English", false},
      {"ko", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", true},          // 한국어
      {"zh-Hans", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", true},  // 简体中文
      {"pt-BR", "Portugu\xC3\xAAs", false},                           // Português
  };
  return table;
}

std::vector<Language> PickerLanguages(bool include_test_languages) {
  // A copy, so the test languages never enter the shared table.
  std::vector<Language> languages = Languages();
  if (include_test_languages) {
    languages.push_back({"xx", "[Pseudo +40%]", false});
    languages.push_back({"xx-cjk", "[Pseudo CJK]", true});
  }
  return languages;
}

std::string Normalize(std::string_view text) {
  const std::string t = Fold(text);
  if (t.empty()) return "";
  if (t == "xx" || t == "xx-latin") return "xx";
  if (t == "xx-cjk") return "xx-cjk";
  if (IsLanguage(t, "en") || t == "c" || t == "posix") return "en";
  if (IsLanguage(t, "ko") || t == "kor" || t == "korean") return "ko";
  // Any "zh" tag lands here, "zh-tw" included, as the table has one Chinese entry.
  if (IsLanguage(t, "zh") || t == "chinese") return "zh-Hans";
  if (IsLanguage(t, "pt") || t == "portuguese") return "pt-BR";
  return "";
}

std::string FromLocale(std::string_view text) {
  std::string code = Normalize(text);
  return (code.empty() || IsTest(code)) ? "en" : code;
}

std::string OsDefault() {
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    std::string found;
    // SDL ends the array with an entry whose language is null; the first recognised language wins.
    for (const SDL_Locale* l = locales; l->language && found.empty(); ++l) {
      std::string code = Normalize(l->language);
      if (!code.empty() && !IsTest(code)) found = code;
    }
    SDL_free(locales);
    if (!found.empty()) return found;
  }
  // The first variable that is set decides, even when unknown: LC_ALL=fr_FR gives "en" without a
  // look at LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = EnvIfSet(name)) return FromLocale(value);
  }
  return "en";
}

bool IsTest(std::string_view code) { return code == "xx" || code == "xx-cjk"; }

bool IsCjk(std::string_view code) {
  return code == "ko" || code == "zh-Hans" || code == "xx-cjk";
}

const char* NativeName(std::string_view code) {
  static const std::vector<Language> all = PickerLanguages(true);
  for (const Language& l : all) {
    if (code == l.code) return l.native_name;
  }
  return "English";
}

long CjkSansFace(std::string_view code) { return code == "ko" ? 1 : 2; }
long CjkMonoFace(std::string_view code) { return code == "ko" ? 6 : 7; }

}  // namespace Lang
