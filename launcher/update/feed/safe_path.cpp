/*
 * Checks the whole string first, for length, outer slashes, forbidden bytes and encoding, and then
 * walks the components from left to right, refusing at the first bad one.
 */
#include "launcher/update/feed/safe_path.h"

#include "launcher/update/feed/utf8.h"

namespace update {
namespace {

constexpr size_t kMaxPathBytes = 1024;

bool UnsafeByte(unsigned char c) { return c < 0x20 || c == 0x7F || c == ':' || c == '\\'; }

bool ReservedFirstComponent(std::string_view component) {
  return component == ".update" || component == ".updater" || component == ".update-tmp";
}

}  // namespace

bool SafeRelPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathBytes) return false;
  if (path.front() == '/' || path.back() == '/') return false;
  for (const char c : path) {
    // The cast keeps bytes from 0x80 up out of the control range where char is signed; IsUtf8
    // judges them.
    if (UnsafeByte(static_cast<unsigned char>(c))) return false;
  }
  if (!IsUtf8(path)) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const size_t length = slash == std::string_view::npos ? std::string_view::npos : slash - start;
    const std::string_view component = path.substr(start, length);
    if (component.empty() || component == "." || component == "..") return false;
    // Deeper folders may bear these names: "data/.update" passes.
    if (start == 0 && ReservedFirstComponent(component)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace update
