// An app copy's Info.plist on any bytes: update::BundleBuild finds the build number that decides
// the hand-over to a newer launcher, or says there is none. What it gives is checked against a
// second reading of the same rule written here plainly.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "launcher/update/app_layout.h"

namespace {

constexpr long long kLargest = 1000000009;

// The rule spelled out: the text between the <string> right after the first CFBundleVersion key
// (white space between them allowed) and the next </string>, decimal digits only, at most
// kLargest; else -1.
long long Expected(std::string_view text) {
  const std::string_view key = "<key>CFBundleVersion</key>";
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return -1;
  size_t open = at + key.size();
  while (open < text.size() && (text[open] == ' ' || text[open] == '\t' || text[open] == '\r' ||
                                text[open] == '\n')) {
    ++open;
  }
  if (text.substr(open, 8) != "<string>") return -1;
  const size_t first = open + 8;
  const size_t close = text.find("</string>", first);
  if (close == std::string_view::npos || close == first) return -1;
  long long value = 0;
  for (const char c : text.substr(first, close - first)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > kLargest) return -1;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const int build = update::BundleBuild(text);
  fuzz::Require(build >= -1 && build <= kLargest, "a build number in range, or -1");
  fuzz::Require(build == Expected(text), "the build number the rule gives");
  return 0;
}
