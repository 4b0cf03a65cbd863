/*
 * Builds the JSON text from the inside out: archives and patches become finished strings, which
 * ObjectText then places as raw values in the object around them. Each level is told its depth, so
 * nested text is already indented when it is inserted. Keys appear in the order of the calls, and
 * reordering calls or changing the spacing changes the bytes that a signature covers.
 */
#include "tools/publish/manifest_writer.h"

#include <cstdio>

namespace publish {
namespace {

// Members of one object, written "key": value and joined by commas on lines of their own.
class ObjectText {
 public:
  // `depth` is the level of the closing brace; members are indented one level further.
  explicit ObjectText(int depth) : depth_(depth) {}
  // `value` must already be valid JSON, as only the key is quoted here. The comma goes in front of
  // every member but the first, so none is left trailing when optional members are skipped.
  void Raw(std::string_view key, const std::string& value) {
    text_ += (text_.empty() ? "" : ",\n") + Indent(depth_ + 1) + JsonString(key) + ": " + value;
  }
  void Text(std::string_view key, const std::string& value) { Raw(key, JsonString(value)); }
  void Number(std::string_view key, long long value) { Raw(key, std::to_string(value)); }
  // Separate from Number because a value above the signed maximum would turn negative there.
  void Unsigned(std::string_view key, unsigned long long value) {
    Raw(key, std::to_string(value));
  }
  std::string Done() const { return "{\n" + text_ + "\n" + Indent(depth_) + "}"; }

  static std::string Indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

 private:
  int depth_;
  std::string text_;
};

std::string ArchiveJson(const update::Archive& archive, int depth) {
  ObjectText object(depth);
  object.Text("file", archive.file);
  object.Text("sha256", archive.sha256);
  object.Text("platform", archive.platform);
  if (!archive.url.empty()) object.Text("url", archive.url);
  object.Unsigned("size", archive.size);
  object.Unsigned("files", archive.files);
  object.Unsigned("unpacked", archive.unpacked);
  return object.Done();
}

// `depth` belongs to the line that opens the bracket. At depth 2 the elements are indented by 6
// spaces and the closing bracket by 4.
std::string ArchiveListJson(const std::vector<update::Archive>& archives, int depth) {
  if (archives.empty()) return "[]";
  std::string text = "[";
  for (size_t i = 0; i < archives.size(); ++i) {
    text += (i ? ",\n" : "\n") + ObjectText::Indent(depth + 1) + ArchiveJson(archives[i], depth + 1);
  }
  return text + "\n" + ObjectText::Indent(depth) + "]";
}

std::string PatchJson(const update::Patch& patch, int depth) {
  ObjectText object(depth);
  object.Number("version", patch.version);
  object.Text("label", patch.label);
  object.Text("date", patch.date);
  object.Text("note", patch.note);
  object.Raw("archives", ArchiveListJson(patch.archives, depth + 1));
  return object.Done();
}

std::string PatchListJson(const std::vector<update::Patch>& patches) {
  if (patches.empty()) return "[]";
  std::string text = "[";
  for (size_t i = 0; i < patches.size(); ++i) {
    text += (i ? ",\n" : "\n") + ObjectText::Indent(2) + PatchJson(patches[i], 2);
  }
  return text + "\n" + ObjectText::Indent(1) + "]";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes of UTF-8 text from 0x80 up are negative and would pass the `<
    // 0x20` test as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string ManifestJson(const update::Manifest& manifest) {
  ObjectText root(0);
  root.Number("latest", manifest.latest);
  root.Number("min_launcher", manifest.min_launcher);
  root.Number("issued", manifest.issued);
  if (!manifest.base_url.empty()) root.Text("base_url", manifest.base_url);
  root.Raw("patches", PatchListJson(manifest.patches));
  // A base of 0 or less means there is no full install, and the whole "full" member is left out.
  if (manifest.full_base > 0) {
    ObjectText full(1);
    full.Number("base", manifest.full_base);
    full.Raw("archives", ArchiveListJson(manifest.full_archives, 2));
    root.Raw("full", full.Done());
  }
  if (!manifest.files_index.file.empty()) {
    root.Raw("files_index", ArchiveJson(manifest.files_index, 1));
  }
  return root.Done() + "\n";
}

}  // namespace publish
