#include "tools/lang_check/checker.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "lang/language.h"
#include "tools/lang_check/file_writer.h"
#include "tools/lang_check/key_collector.h"
#include "tools/lang_check/language_files.h"
#include "tools/lang_check/report.h"
#include "tools/lang_check/whole_file.h"

namespace fs = std::filesystem;

namespace lang_check {

const char kUsage[] = R"(usage: umbravel-lang-check --sources PATH... --translations DIR
                           [--languages CODE...] [--fill-hashes]
       umbravel-lang-check --sources PATH... [--translations DIR] --write-template CODE

Checks the launcher's translation files against its sources. Every key is collected from the
C++ files under each PATH (Lang::Get("key", "English"), Lang::TFmt, and {"key", "English"}
table rows); DIR holds one folder per language code (DIR/ko/*.tsv), read as the launcher reads
Data/Lang. Each problem is one line, "LANG: key: problem":

  errors    a key without translation; printf conversions, named or brace placeholders that
            differ from the English; a key whose English differs between two places (LANG en)
  warnings  a source hash that is not Lang::Hash8 of the current English (the English changed:
            review the translation, then write the new hash); a missing source hash; a key no
            longer used; a key given twice

options:
  --languages CODE...    check only these (default: the languages the launcher offers, and
                         every other folder of DIR)
  --fill-hashes          first write the source hash into each translated row that has none
  --write-template CODE  print a translation file for CODE with every key, its English text in a
                         comment above it, and the translations DIR already has

Exit status: 0 no errors, 1 errors, 2 bad usage or unreadable paths.
)";

namespace {

using Severity = Problem::Severity;

void SplitLines(const std::string& text, std::vector<std::string>& lines) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
}

// The offered languages, then the other language folders. A folder the launcher never loads is
// a warning: a translator may have misspelled the code.
std::vector<std::string> LanguagesToCheck(const Options& options, std::vector<Problem>& problems) {
  if (!options.languages.empty()) return options.languages;
  std::vector<std::string> codes;
  for (const Lang::Language& language : Lang::Languages()) {
    if (std::string(language.code) != "en") codes.push_back(language.code);
  }
  std::vector<std::string> folders;
  std::error_code ec;
  for (fs::directory_iterator it(options.translations, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_directory(ec)) folders.push_back(it->path().filename().string());
  }
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders) {
    if (std::find(codes.begin(), codes.end(), name) != codes.end()) continue;
    if (Lang::Normalize(name) != name || name == "en" || Lang::IsTest(name)) {
      problems.push_back({name, (fs::path(options.translations) / name).string(),
                          "never loaded: the launcher has no translations for this code",
                          Severity::kWarning});
      continue;
    }
    codes.push_back(name);
  }
  return codes;
}

bool FillAllHashes(const Options& options, const std::vector<std::string>& codes,
                   const SourceKeys& keys, std::vector<std::string>& lines, std::string& error) {
  for (const std::string& code : codes) {
    for (const fs::path& file : TranslationFiles(options.translations, code)) {
      std::string text;
      if (!ReadWholeFile(file, text, error)) return false;
      int filled = 0;
      const std::string updated = FillHashes(text, keys, filled);
      if (filled == 0) continue;
      if (!ReplaceFile(file, updated, error)) return false;
      lines.push_back(file.string() + ": " + std::to_string(filled) + " source hashes written");
    }
  }
  return true;
}

size_t CountTranslated(const SourceKeys& keys, const LanguageFiles& language) {
  return std::count_if(keys.begin(), keys.end(),
                       [&](const auto& key) { return language.entries.count(key.first) != 0; });
}

std::string Summary(const std::string& code, size_t translated, size_t total,
                    const std::vector<Problem>& problems) {
  const auto errors = std::count_if(problems.begin(), problems.end(), [](const Problem& p) {
    return p.severity == Severity::kError;
  });
  return code + ": " + std::to_string(translated) + " of " + std::to_string(total) +
         " keys translated, " + std::to_string(errors) + " errors, " +
         std::to_string(problems.size() - static_cast<size_t>(errors)) + " warnings";
}

// Appends the language's problems; returns its summary line. False in `ok` when a file of the
// language cannot be read.
std::string CheckOne(const Options& options, const std::string& code, const SourceKeys& keys,
                     std::vector<Problem>& problems, bool& ok, std::string& error) {
  LanguageFiles language;
  ok = ReadLanguage(options.translations, code, language, error);
  if (!ok) return {};
  std::vector<Problem> found;
  if (language.files.empty()) {
    found.push_back(
        {code, (fs::path(options.translations) / code).string(),
         "no translation files: all " + std::to_string(keys.size()) + " keys are untranslated",
         Severity::kError});
  } else {
    found = CheckLanguage(keys, language);
  }
  problems.insert(problems.end(), found.begin(), found.end());
  return Summary(code, CountTranslated(keys, language), keys.size(), found);
}

int WriteTemplateFor(const Options& options, const SourceKeys& keys,
                     std::vector<std::string>& lines) {
  LanguageFiles existing;
  std::string error;
  if (!options.translations.empty() &&
      !ReadLanguage(options.translations, options.template_code, existing, error)) {
    lines.push_back("umbravel-lang-check: " + error);
    return kBadUsage;
  }
  SplitLines(WriteTemplate(options.template_code, keys, existing.entries), lines);
  return kPassed;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  options = Options();
  std::vector<std::string>* list = nullptr;  // the option whose values are being read
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return true;
    }
    list = arg == "--sources" ? &options.sources : arg == "--languages" ? &options.languages : list;
    if (arg == "--sources" || arg == "--languages") continue;
    if (arg == "--translations" || arg == "--write-template") {
      if (i + 1 >= args.size() || args[i + 1].starts_with("-")) {
        error = arg + " needs a value";
        return false;
      }
      (arg == "--translations" ? options.translations : options.template_code) = args[++i];
      list = nullptr;
    } else if (arg == "--fill-hashes") {
      options.fill_hashes = true;
      list = nullptr;
    } else if (arg.starts_with("-")) {
      error = "unknown option " + arg;
      return false;
    } else if (list) {
      list->push_back(arg);
    } else {
      error = "unexpected argument '" + arg + "'";
      return false;
    }
  }
  if (options.sources.empty())
    error = "--sources needs at least one folder";
  else if (options.translations.empty() && options.template_code.empty())
    error = "--translations is required";
  return error.empty();
}

int Run(const Options& options, std::vector<std::string>& lines) {
  std::vector<Problem> problems;
  std::vector<KeyUse> uses;
  std::string error;
  if (!CollectFromPaths(options.sources, uses, problems, error)) {
    lines.push_back("umbravel-lang-check: " + error);
    return kBadUsage;
  }
  const SourceKeys keys = MergeKeyUses(uses, problems);
  if (!options.template_code.empty()) return WriteTemplateFor(options, keys, lines);
  std::error_code ec;
  if (!fs::is_directory(options.translations, ec)) {
    lines.push_back("umbravel-lang-check: no such folder: " + options.translations);
    return kBadUsage;
  }
  const std::vector<std::string> codes = LanguagesToCheck(options, problems);
  if (options.fill_hashes && !FillAllHashes(options, codes, keys, lines, error)) {
    lines.push_back("umbravel-lang-check: " + error);
    return kBadUsage;
  }
  std::vector<std::string> summaries = {"en: " + std::to_string(keys.size()) +
                                        " keys in the sources"};
  for (const std::string& code : codes) {
    bool ok = true;
    summaries.push_back(CheckOne(options, code, keys, problems, ok, error));
    if (!ok) {
      lines.push_back("umbravel-lang-check: " + error);
      return kBadUsage;
    }
  }
  for (const Problem& p : problems) lines.push_back(FormatProblem(p));
  lines.insert(lines.end(), summaries.begin(), summaries.end());
  return HasErrors(problems) ? kFailed : kPassed;
}

}  // namespace lang_check
