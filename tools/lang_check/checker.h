// umbravel-lang-check, the translators' checker: are the translation files of every language
// complete and safe for the launcher's current sources?
//
// The flow: key_collector.h reads the C++ sources (cpp_tokens.h) into the keys and English texts
// the launcher looks up; language_files.h loads each language's ".tsv" files with the launcher's
// own loader; report.h compares the two into problems (problem.h), printed one per line as
// "LANG: key: problem". file_writer.h serves translators: a template of every key, and filling
// in source hashes. main.cpp only reads the command line into Options and calls Run.
// Single-threaded: loading replaces the process's translation catalogue.
#pragma once

#include <string>
#include <vector>

namespace lang_check {

struct Options {
  std::vector<std::string> sources;    // folders (walked recursively) or files
  std::string translations;            // holds one folder per language code
  std::vector<std::string> languages;  // empty: the offered languages and every folder found
  bool fill_hashes = false;            // write missing source hashes before checking
  std::string template_code;           // non-empty: print a template for this code instead
  bool help = false;
};

constexpr int kPassed = 0;    // no errors (warnings allowed)
constexpr int kFailed = 1;    // errors: missing keys, mismatched conversions or placeholders
constexpr int kBadUsage = 2;  // the command line or a path could not be used

extern const char kUsage[];

// Reads the arguments (without the program name). False with a message for the user.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// Does what the options ask; every line of output is appended to `lines` (problems, then one
// summary line per language, or the template's lines). Returns one of the statuses above.
int Run(const Options& options, std::vector<std::string>& lines);

}  // namespace lang_check
