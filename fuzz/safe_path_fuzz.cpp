// update::SafeRelPath on any bytes: what it accepts can never leave the game folder or reach
// the launcher's own work folder.
#include "fuzz/fuzz_support.h"
#include "launcher/update/feed/safe_path.h"

namespace {

// Compares whole parts between slashes, so "a..b" does not count as "..".
bool HasPart(std::string_view path, std::string_view part) {
  size_t start = 0;
  // The <= gives an empty last part its turn: "a/" yields "a", then "" at start 2, the text's
  // size.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == part) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path = fuzz::AsText(data, size);
  if (!update::SafeRelPath(path)) return 0;
  // Aborts on an empty path, so back() further down has a byte to read.
  fuzz::Require(!path.empty() && path.front() != '/', "relative, not empty");
  fuzz::Require(path.find('\\') == std::string_view::npos, "no backslash");
  fuzz::Require(path.find('\0') == std::string_view::npos, "no zero byte");
  fuzz::Require(!HasPart(path, "..") && !HasPart(path, ".") && !HasPart(path, ""),
                "no '..', '.' or empty part");
  fuzz::Require(path.size() <= 1024 && path.back() != '/', "short, no trailing slash");
  // Unsigned, so UTF-8 bytes from 0x80 up pass instead of comparing as negative.
  for (unsigned char c : path) fuzz::Require(c >= 0x20 && c != 0x7F && c != ':', "no control byte");
  // Without a slash, find gives npos and the whole path is the first part; "Data/.update" passes
  // here.
  const std::string_view first = path.substr(0, path.find('/'));
  fuzz::Require(first != ".update" && first != ".updater" && first != ".update-tmp",
                "never the updater's own folders");
  return 0;
}
