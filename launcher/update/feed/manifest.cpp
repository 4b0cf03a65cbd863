/*
 * Validates the update list and answers questions about the result. ParseManifest reads the text
 * into a Json tree, takes the top-level fields, then lets ReadPatches, ReadFull and ReadFilesIndex
 * fill in the rest; these share ReadArchive, so every archive passes the same name and digest
 * checks. At the top level only "latest" is required: an absent section keeps its defaults, while
 * one that is present must be well formed, and even null fails. The first error stops the reading
 * and supplies the message.
 */
#include "launcher/update/feed/manifest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "launcher/update/feed/json.h"

namespace update {
namespace {

constexpr uint64_t kBytesPerEstimatedFile = 8192;
constexpr uint64_t kSmallestMultiFileArchive = 16384;

// Numbers are truncated toward zero. Values beyond the field's range (1e300, or the infinity
// that "1e999" reads as) take the nearest bound: a plain cast would be undefined and could turn
// a huge min_launcher into a negative one.
template <typename T>
T Truncate(double number) {
  // NaN compares false with both bounds below and would reach the cast.
  if (std::isnan(number)) return 0;
  const double whole = std::trunc(number);
  constexpr T kLow = std::numeric_limits<T>::min();
  constexpr T kHigh = std::numeric_limits<T>::max();
  if (whole <= static_cast<double>(kLow)) return kLow;
  // As a double, the maximum of a 64-bit T rounds up to a power of two (2^64 for uint64_t), so the
  // test must be >=: with > that very value would reach the cast, out of range.
  if (whole >= static_cast<double>(kHigh)) return kHigh;
  return static_cast<T>(whole);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool GoodArchiveName(const std::string& file) {
  // Control bytes never: a zero byte would cut the name short where it meets the file system.
  for (unsigned char c : file) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  // Emptiness is tested first because front() needs a character. Names such as "a/b.zip", ".zip"
  // and "a..b" are refused.
  return !file.empty() && file.find('/') == std::string::npos &&
         file.find('\\') == std::string::npos && file.front() != '.' &&
         file.find("..") == std::string::npos;
}

bool GoodSha256(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), IsHexDigit);
}

bool ReadArchive(const Json& object, Archive& archive, std::string& error) {
  if (object.kind != Json::kObject) {
    error = "an archive is not an object";
    return false;
  }
  archive.file = object.Str("file", "");
  archive.sha256 = object.Str("sha256", "");
  archive.platform = object.Str("platform", "all");
  archive.url = object.Str("url", "");
  archive.size = Truncate<uint64_t>(object.Num("size", 0));
  // Missing, non-numeric and negative counts all become 0, which EstimatedFiles and
  // EstimatedUnpacked take as not given.
  archive.files = Truncate<uint64_t>(object.Num("files", 0));
  archive.unpacked = Truncate<uint64_t>(object.Num("unpacked", 0));
  if (!GoodArchiveName(archive.file)) {
    std::string shown = archive.file;  // the message reaches the terminal and the window
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    error = "bad archive name '" + shown + "'";
    return false;
  }
  if (!GoodSha256(archive.sha256)) {
    // The name can be quoted as it stands here, because one with control bytes was already refused
    // above.
    error = "archive " + archive.file + " has no valid sha256";
    return false;
  }
  return true;
}

bool ReadArchiveList(const Json& list, std::vector<Archive>& archives, std::string& error) {
  if (list.kind != Json::kArray) {
    error = "\"archives\" is not a list";
    return false;
  }
  for (const Json& item : list.items) {
    archives.emplace_back();
    if (!ReadArchive(item, archives.back(), error)) return false;
  }
  return true;
}

// A patch lists its archives, or is itself the one archive when it has no "archives" member.
bool ReadPatchArchives(const Json& element, std::vector<Archive>& archives, std::string& error) {
  // Presence decides, not kind: an "archives" member that is no list is an error, not a reason to
  // read the patch itself as an archive.
  if (const Json* list = element.Get("archives")) return ReadArchiveList(*list, archives, error);
  archives.emplace_back();
  return ReadArchive(element, archives.back(), error);
}

bool ReadPatches(const Json& root, Manifest& manifest, std::string& error) {
  const Json* patches = root.Get("patches");
  if (!patches) return true;
  if (patches->kind != Json::kArray) {
    error = "\"patches\" is not a list";
    return false;
  }
  std::set<int32_t> seen;
  for (const Json& element : patches->items) {
    Patch patch;
    // An element that is not an object, a missing version and a version of 0.9 all come out as 0
    // and are refused below.
    patch.version = Truncate<int32_t>(element.Num("version", 0));
    patch.note = element.Str("note", "");
    patch.date = element.Str("date", "");
    patch.label = element.Str("label", "");
    if (patch.version < 1) {
      error = "a patch without a version";
      return false;
    }
    if (!ReadPatchArchives(element, patch.archives, error)) return false;
    if (!seen.insert(patch.version).second) {
      error = "patch " + std::to_string(patch.version) + " is listed twice";
      return false;
    }
    manifest.patches.push_back(std::move(patch));
  }
  // The list may name its patches in any order. Duplicates were refused above, so no two compare
  // equal and the result is fully determined.
  std::sort(manifest.patches.begin(), manifest.patches.end(),
            [](const Patch& a, const Patch& b) { return a.version < b.version; });
  return true;
}

bool ReadFull(const Json& root, Manifest& manifest, std::string& error) {
  const Json* full = root.Get("full");
  if (!full) return true;
  const Json* base = full->Get("base");
  const Json* archives = full->Get("archives");
  // When "full" is not an object, both lookups gave null and it ends here. The base is truncated
  // before the comparison, so 0.5 counts as 0 and is refused.
  if (!base || base->kind != Json::kNumber || Truncate<int32_t>(base->number) < 1 || !archives) {
    error = "the full install entry is incomplete";
    return false;
  }
  if (!ReadArchiveList(*archives, manifest.full_archives, error)) return false;
  // Set only after the archives were read, so a non-zero full_base means that its archive list
  // passed the checks.
  manifest.full_base = Truncate<int32_t>(base->number);
  return true;
}

bool ReadFilesIndex(const Json& root, Manifest& manifest, std::string& error) {
  const Json* index = root.Get("files_index");
  return !index || ReadArchive(*index, manifest.files_index, error);
}

}  // namespace

const Patch* Manifest::Find(int32_t version) const {
  for (const Patch& patch : patches) {
    if (patch.version == version) return &patch;
  }
  return nullptr;
}

std::map<int32_t, std::string> Manifest::Labels() const {
  std::map<int32_t, std::string> labels;
  for (const Patch& patch : patches) {
    // Versions without a label are left out so that VersionText falls back to their number instead
    // of showing an empty text.
    if (!patch.label.empty()) labels[patch.version] = patch.label;
  }
  return labels;
}

bool ParseManifest(std::string_view text, Manifest& manifest, std::string& error) {
  manifest = Manifest();
  Json root;
  std::string reader_error;
  if (!Json::Parse(text, root, reader_error)) {
    error = "the update list is damaged (" + reader_error + ")";
    return false;
  }
  const Json* latest = root.Get("latest");
  if (!latest || latest->kind != Json::kNumber) {
    error = "the update list has no latest version";
    return false;
  }
  manifest.latest = Truncate<int32_t>(latest->number);
  manifest.min_launcher = Truncate<int32_t>(root.Num("min_launcher", 0));
  manifest.issued = Truncate<int64_t>(root.Num("issued", 0));
  manifest.base_url = root.Str("base_url", "");
  return ReadPatches(root, manifest, error) && ReadFull(root, manifest, error) &&
         ReadFilesIndex(root, manifest, error);
}

std::string VersionText(int32_t version, const std::map<int32_t, std::string>& labels) {
  const auto it = labels.find(version);
  return it != labels.end() ? it->second : std::to_string(version);
}

uint64_t EstimatedFiles(const Archive& archive) {
  if (archive.files != 0) return archive.files;
  // The threshold is twice the divisor, so this branch gives at least 2: 16384 bytes count as 2
  // files, while 16383 bytes count as 1 below.
  if (archive.size >= kSmallestMultiFileArchive) return archive.size / kBytesPerEstimatedFile;
  return 1;
}

// A quarter more than the download; the sum stops at the largest count instead of wrapping.
uint64_t EstimatedUnpacked(const Archive& archive) {
  if (archive.unpacked != 0) return archive.unpacked;
  const uint64_t quarter = archive.size / 4;
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  // The limit is compared by subtraction because size + quarter could already have wrapped. A size
  // of 1000 gives 1000 + 250 = 1250.
  return archive.size > most - quarter ? most : archive.size + quarter;
}

const char* Platform() { return "mac"; }

// The words are compared exactly, so "Mac" or an empty platform does not serve "mac".
bool ServesPlatform(const Archive& archive, std::string_view platform) {
  return archive.platform == "all" || archive.platform == platform;
}

}  // namespace update
