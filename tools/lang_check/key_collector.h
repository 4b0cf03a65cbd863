// The keys and English texts of the launcher's sources, collected for the checker's report
// (report.h). A key is found in two shapes of code:
//   Lang::Get("launcher.Area.slug", "English") and Lang::TFmt(...): the lookups themselves, and
//   Message::Get(...) and Message::TFmt(...) (launcher/update/message.h), lookups kept for later;
//   {"launcher.Area.slug", "English"}: a table row whose pair reaches Lang::Get through variables.
// The English text may be split over adjacent literals and use escapes; it is kept as the bytes
// the compiled launcher holds, which are what Lang::Hash8 and Lang::SameSpecs must see. A lookup
// whose key is not a literal is not seen: such keys must sit in a table row as above.
// Pure functions, except CollectFromPaths, which reads files.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lang_check/problem.h"

namespace lang_check {

struct Place {
  std::string file;
  int line = 0;
};

// "launcher/window/draw.cpp:96"
std::string Describe(const Place& place);

struct KeyUse {
  std::string key;
  std::string english;
  bool format = false;  // looked up with Lang::TFmt: the English is a printf format
  Place place;
};

// True for "launcher.<Area>.<slug>": three non-empty parts of letters, digits and "_".
bool LooksLikeKey(std::string_view text);

// The uses in one file's text. Unreadable literals, and a key with no English literal beside it,
// are appended to `problems` (language "en").
std::vector<KeyUse> CollectKeyUses(std::string_view source, const std::string& file,
                                   std::vector<Problem>& problems);

// The uses in every C++ file (.cpp .cc .h .hpp .mm) under each root, a folder walked recursively
// or a single file, in path order. False when a root cannot be read, with the path and cause.
bool CollectFromPaths(const std::vector<std::string>& roots, std::vector<KeyUse>& uses,
                      std::vector<Problem>& problems, std::string& error);

struct SourceText {
  std::string english;
  bool format = false;  // some use is a Lang::TFmt
  Place place;          // the first use
};
using SourceKeys = std::map<std::string, SourceText>;  // ordered, so reports come out sorted

// One entry per key. A key whose English differs between two uses is an error that names both
// places; translators could only ever match one of the two texts.
SourceKeys MergeKeyUses(const std::vector<KeyUse>& uses, std::vector<Problem>& problems);

}  // namespace lang_check
