/*
 * Finds translation keys by looking at the tokens around each string literal, without parsing the
 * C++. CollectFromPaths lists the files of all roots first, then reads each one and hands its text
 * to CollectKeyUses, which turns literals into uses or problems. MergeKeyUses then folds the uses
 * into one entry per key. Order matters here: the first use of a key supplies the English text and
 * place that later uses are compared with.
 */
#include "tools/lang_check/key_collector.h"

#include <algorithm>
#include <filesystem>

#include "tools/lang_check/cpp_tokens.h"
#include "tools/lang_check/whole_file.h"

namespace fs = std::filesystem;

namespace lang_check {
namespace {

using Kind = Token::Kind;

bool Is(const std::vector<Token>& tokens, size_t i, Kind kind, std::string_view text) {
  // An index past the end is simply no match, so callers can look ahead without checking the size.
  return i < tokens.size() && tokens[i].kind == kind && tokens[i].text == text;
}

bool IsString(const std::vector<Token>& tokens, size_t i) {
  return i < tokens.size() && tokens[i].kind == Kind::kString;
}

// The name of the lookup when tokens[i] is the first argument of Lang::Get or Lang::TFmt, or of
// update::Message's Get or TFmt, which keep a key to look it up when the text is said ("Get",
// "TFmt"), else "".
std::string_view LookupBefore(const std::vector<Token>& tokens, size_t i) {
  // For Lang::Get("k" the literal at i has "(" at i - 1, the name at i - 2, "::" at i - 3 and the
  // qualifier at i - 4. The minimum of 4 also keeps these unsigned subtractions from wrapping.
  if (i < 4 || !Is(tokens, i - 1, Kind::kPunctuation, "(") ||
      !Is(tokens, i - 3, Kind::kPunctuation, "::") ||
      !(Is(tokens, i - 4, Kind::kIdentifier, "Lang") ||
        Is(tokens, i - 4, Kind::kIdentifier, "Message"))) {
    return {};
  }
  const Token& name = tokens[i - 2];
  if (name.kind == Kind::kIdentifier && (name.text == "Get" || name.text == "TFmt"))
    return name.text;
  return {};
}

bool IsKeyPart(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool IsSourceFile(const fs::path& path) {
  static const char* const kExtensions[] = {".cpp", ".cc", ".h", ".hpp", ".mm"};
  const std::string ext = path.extension().string();
  // The comparison is exact, so an extension in capitals does not count as a source file.
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return ext == e; });
}

// Every source file under `root` (or `root` itself), sorted so that reports are stable.
bool ListSources(const fs::path& root, std::vector<fs::path>& files, std::string& error) {
  std::error_code ec;
  // A root that is itself a file is taken whatever its extension; the filter applies only to files
  // found in a folder.
  if (fs::is_regular_file(root, ec)) {
    files.push_back(root);
    return true;
  }
  if (!fs::is_directory(root, ec)) {
    error = "no such folder or file: " + root.string();
    return false;
  }
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && IsSourceFile(it->path())) found.push_back(it->path());
  }
  // The loop also ends on an error, and only ec tells that from a finished walk, so it is checked
  // before a partial list can be used.
  if (ec) {
    error = "cannot list " + root.string() + ": " + ec.message();
    return false;
  }
  // Sorting happens per root, before appending, so the roots keep the order in which they were
  // given.
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

}  // namespace

std::string Describe(const Place& place) { return place.file + ":" + std::to_string(place.line); }

bool LooksLikeKey(std::string_view text) {
  constexpr std::string_view kPrefix = "launcher.";
  if (!text.starts_with(kPrefix)) return false;
  const std::string_view rest = text.substr(kPrefix.size());
  const size_t dot = rest.find('.');
  // Only the first dot splits the rest; a second one lands in the last part, where IsKeyPart
  // rejects it. "launcher.A.b" passes, "launcher.A" and "launcher.A.b.c" do not.
  return dot != std::string_view::npos && IsKeyPart(rest.substr(0, dot)) &&
         IsKeyPart(rest.substr(dot + 1));
}

std::vector<KeyUse> CollectKeyUses(std::string_view source, const std::string& file,
                                   std::vector<Problem>& problems) {
  std::vector<std::string> errors;
  const std::vector<Token> tokens = Tokenize(source, errors);
  for (const std::string& e : errors)
    problems.push_back({"en", file, e, Problem::Severity::kError});
  std::vector<KeyUse> uses;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsString(tokens, i)) continue;
    const std::string_view lookup = LookupBefore(tokens, i);
    // A literal counts either by its place in a lookup call, however it is spelled, or by its
    // shape alone, which is what finds table rows.
    if (lookup.empty() && !LooksLikeKey(tokens[i].text)) continue;
    const Place place{file, tokens[i].line};
    // Tokenize has already joined adjacent literals, so English text split over several of them is
    // still the one token at i + 2.
    if (!Is(tokens, i + 1, Kind::kPunctuation, ",") || !IsString(tokens, i + 2)) {
      problems.push_back(
          {"en", tokens[i].text,
           "no English text beside the key at " + Describe(place) + ", so it cannot be checked",
           Problem::Severity::kWarning});
      continue;
    }
    // A table row leaves the format flag false, since nothing here shows how its text is used.
    uses.push_back({tokens[i].text, tokens[i + 2].text, lookup == "TFmt", place});
  }
  return uses;
}

bool CollectFromPaths(const std::vector<std::string>& roots, std::vector<KeyUse>& uses,
                      std::vector<Problem>& problems, std::string& error) {
  std::vector<fs::path> files;
  for (const std::string& root : roots) {
    if (!ListSources(root, files, error)) return false;
  }
  for (const fs::path& file : files) {
    std::string text;
    // Stopping here leaves the uses of the files read before in the caller's list.
    if (!ReadWholeFile(file, text, error)) return false;
    std::vector<KeyUse> found = CollectKeyUses(text, file.string(), problems);
    uses.insert(uses.end(), found.begin(), found.end());
  }
  return true;
}

SourceKeys MergeKeyUses(const std::vector<KeyUse>& uses, std::vector<Problem>& problems) {
  SourceKeys keys;
  for (const KeyUse& use : uses) {
    auto [it, added] = keys.try_emplace(use.key, SourceText{use.english, use.format, use.place});
    if (added) continue;
    // The flag is merged before the texts are compared, so a single TFmt use marks the key as a
    // printf format even when its texts conflict.
    it->second.format = it->second.format || use.format;
    // Each later text is compared with the first, not with the one before it: texts A, B, B give
    // two errors.
    if (it->second.english == use.english) continue;
    problems.push_back({"en", use.key,
                        "two English texts: " + Quoted(it->second.english) + " at " +
                            Describe(it->second.place) + " and " + Quoted(use.english) + " at " +
                            Describe(use.place),
                        Problem::Severity::kError});
  }
  return keys;
}

}  // namespace lang_check
