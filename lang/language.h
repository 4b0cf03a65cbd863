// The languages the launcher speaks, and turning any language or locale text (an environment
// value, a system locale, a saved setting) into one of the library's codes: "en", "ko",
// "zh-Hans", "pt-BR", and the test codes "xx" and "xx-cjk". Pure functions, any thread; the
// table is built once on first use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Lang {

struct Language {
  const char* code;         // normalised language code
  const char* native_name;  // the language's name in itself, shown in the picker
  bool cjk;                 // drawn with the CJK font
};

// The four offered languages, in picker order.
const std::vector<Language>& Languages();

// The offered languages, followed by the two test languages when asked for.
std::vector<Language> PickerLanguages(bool include_test_languages);

// A language code for any language or locale text ("PT_br.UTF-8" -> "pt-BR"), or "" when the
// text names no language the launcher knows.
std::string Normalize(std::string_view text);

// Like Normalize, but never empty and never a test code: anything unknown is "en".
std::string FromLocale(std::string_view text);

// The system's language: SDL's preferred locales, then LC_ALL, LC_MESSAGES or LANG, else "en".
std::string OsDefault();

bool IsTest(std::string_view code);
bool IsCjk(std::string_view code);

// The language's name in itself; "English" for a code not in the table.
const char* NativeName(std::string_view code);

// Face indices in NotoSansCJK-Regular.ttc: the Korean faces for "ko", else Simplified Chinese.
long CjkSansFace(std::string_view code);
long CjkMonoFace(std::string_view code);

}  // namespace Lang
