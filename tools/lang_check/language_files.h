// One language's translation files as the launcher loads them, for the report (report.h). The
// entries come from the launcher's own loader (Lang::Load, or Lang::ReadRows for a text held in
// memory), so the checker sees exactly what players get. Each row is also read again on its own,
// to say where a row is that the loader drops (empty, refused) or that a later row overrides.
// Not thread-safe: Lang::Load replaces the process's current catalogue.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lang/translation_file.h"
#include "tools/lang_check/key_collector.h"

namespace lang_check {

struct RowNote {
  enum class Kind {
    kEmpty,     // no translation in column 2: the key stays English
    kRefused,   // the loader drops the row, for `refusal`
    kRepeated,  // the key has an earlier row; this later one wins
  };
  Kind kind = Kind::kEmpty;
  std::string key;
  Place place;
  Place earlier;  // kRepeated: where the overridden row is
  Lang::Refusal refusal = Lang::Refusal::kNone;  // kRefused: why
};

struct LanguageFiles {
  std::string code;
  std::vector<std::filesystem::path> files;
  Lang::EntryMap entries;  // what the launcher holds for this language
  std::vector<RowNote> notes;
};

// The ".tsv" files of folder/code that Lang::Load reads: regular files (links followed) whose
// extension is exactly ".tsv", in ascending byte order of their names.
std::vector<std::filesystem::path> TranslationFiles(const std::filesystem::path& folder,
                                                    const std::string& code);

// Reads folder/code. False, with the path and cause, when a listed file cannot be read.
bool ReadLanguage(const std::filesystem::path& folder, const std::string& code, LanguageFiles& out,
                  std::string& error);

// The same for one file's text held in memory, named `file` in notes.
LanguageFiles LanguageFromText(const std::string& code, std::string_view text,
                               const std::string& file);

}  // namespace lang_check
