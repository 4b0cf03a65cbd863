// The archive reader against the zip writers players' and publishers' archives come from:
// Python's zipfile, Info-ZIP, bsdtar, libzip (the publisher's own writer) and 7-Zip. Each writer
// packs the same tree, made to need every kind of deflate block, and every entry read back with
// Copy and with ExtractAll must equal its file byte for byte. A reader and a writer from the same
// hands agree on their own mistakes; these writers were written by others.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "launcher/update/zip/raw_inflate.h"
#include "launcher/update/zip/zip_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/publish/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // relative path -> bytes

// Header lengths swept by the media files. Whether an inflate call ends with its input used up
// and its output full at the same moment depends on where the header's compressed bytes end,
// so a few thousand lengths meet that moment with every deflate encoder.
constexpr size_t kHeaderLengths = 2048;
// Just past one 64 KiB output piece, where the reader's buffers meet the stored blocks.
constexpr size_t kMediaTail = 66000;

std::string Noise(size_t bytes, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string noise(bytes, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  return noise;
}

std::string Words(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += "Umbravel " + std::to_string((i * 7919) % 1013) + (i % 11 == 0 ? ".\n" : " ");
  }
  text.resize(bytes);
  return text;
}

// Contents that need stored blocks (noise), fixed Huffman blocks (a few words), dynamic blocks
// (prose), long matches (one repeated line), every edge of the 64 KiB pieces, and the shape of a
// media file: a short compressible header followed by incompressible bytes.
Tree MakeTree() {
  Tree tree;
  tree["text/prose.txt"] = Words(300000);
  tree["text/repeated.txt"] = std::string(1 << 20, '\0');
  for (size_t i = 0; i < tree["text/repeated.txt"].size(); ++i) {
    tree["text/repeated.txt"][i] = "the same line again\n"[i % 20];
  }
  tree["text/short.txt"] = "Emberwake";
  tree["noise/noise.bin"] = Noise(300000, 1);
  tree["sizes/empty.bin"] = "";
  tree["sizes/one.bin"] = "u";
  tree["sizes/64k-words.bin"] = Words(65536);
  tree["sizes/128k-noise.bin"] = Noise(131072, 2);
  tree["sizes/192k-zeros.bin"] = std::string(196608, '\0');
  const std::string header = Words(kHeaderLengths);
  const std::string tail = Noise(kMediaTail, 3);
  for (size_t length = 0; length < kHeaderLengths; ++length) {
    char name[32];
    std::snprintf(name, sizeof name, "media/h%04zu.bin", length);
    tree[name] = header.substr(0, length) + tail;
  }
  return tree;
}

void WriteTree(const Tree& tree, const std::string& folder) {
  for (const auto& [name, bytes] : tree) testing_support::WriteText(folder + "/" + name, bytes);
}

// The tree's top-level folders, for writers that take what to pack as arguments (so that no
// name starts with "./").
std::vector<std::string> TopLevel(const Tree& tree) {
  std::vector<std::string> top;
  for (const auto& entry : tree) {
    const std::string first = entry.first.substr(0, entry.first.find('/'));
    if (top.empty() || top.back() != first) top.push_back(first);
  }
  return top;
}

bool Run(const std::vector<std::string>& argv, const std::string& folder, std::string& error) {
  const testing_support::ProcessResult result =
      testing_support::RunProcess(argv, {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}}, folder, 600);
  error = argv[0] + " exited with " + std::to_string(result.status) + ": " + result.err + result.out;
  return result.status == 0;
}

// Python's zipfile; `level` -1 for stored entries. Forced zip64 puts zip64 sizes and offsets in
// every header and the zip64 end records at the end.
constexpr char kPythonScript[] = R"PY(
import os, sys, zipfile
out, tree, level, zip64 = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
if zip64:
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
method = zipfile.ZIP_STORED if level < 0 else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(out, "w", method, compresslevel=None if level < 0 else level) as z:
    for folder, _, files in sorted(os.walk(tree)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            info = zipfile.ZipInfo.from_file(path, os.path.relpath(path, tree))
            info.compress_type = method
            info._compresslevel = None if level < 0 else level
            with open(path, "rb") as src, z.open(info, "w", force_zip64=zip64) as entry:
                entry.write(src.read())
)PY";

using WriteArchive = std::function<bool(const Tree& tree, const std::string& folder,
                                        const std::string& archive, std::string& error)>;

WriteArchive Python(int level, bool zip64) {
  return [=](const Tree&, const std::string& folder, const std::string& archive, std::string& error) {
    const std::string script = archive + ".py";
    testing_support::WriteText(script, kPythonScript);
    return Run({"/usr/bin/python3", script, archive, folder, std::to_string(level), zip64 ? "1" : "0"}, "",
               error);
  };
}

// An archiver run in the tree's folder: `options`, then the archive, then what to pack.
WriteArchive Archiver(const std::vector<std::string>& options) {
  return [=](const Tree& tree, const std::string& folder, const std::string& archive, std::string& error) {
    std::vector<std::string> argv = options;
    argv.push_back(archive);
    for (const std::string& top : TopLevel(tree)) argv.push_back(top);
    return Run(argv, folder, error);
  };
}

WriteArchive InfoZip(int level) {
  return Archiver({"/usr/bin/zip", "-q", "-r", "-X", "-" + std::to_string(level)});
}

WriteArchive Bsdtar() { return Archiver({"/usr/bin/bsdtar", "--format", "zip", "-cf"}); }

WriteArchive SevenZip(int level) {
  return Archiver({"/usr/bin/7z", "a", "-tzip", "-bd", "-mx=" + std::to_string(level)});
}

// The publisher's writer: libzip around zlib's deflate, or ISA-L's at the fast levels.
WriteArchive Libzip(int level) {
  return [level](const Tree& tree, const std::string& folder, const std::string& archive,
                 std::string& error) {
    std::vector<publish::ZipItem> items;
    for (const auto& entry : tree) items.push_back({entry.first, folder + "/" + entry.first, "", false});
    return publish::WriteZip(archive, items, error, level, 2);
  };
}

struct Writer {
  const char* name;  // the test's name: letters, digits and underscores
  WriteArchive write;
};

const Writer kWriters[] = {
    {"PythonStored", Python(-1, false)}, {"PythonDeflate1", Python(1, false)},
    {"PythonDeflate6", Python(6, false)}, {"PythonDeflate9", Python(9, false)},
    {"PythonZip64Forced", Python(6, true)}, {"InfoZip0", InfoZip(0)},
    {"InfoZip1", InfoZip(1)},           {"InfoZip6", InfoZip(6)},
    {"InfoZip9", InfoZip(9)},           {"Bsdtar", Bsdtar()},
    {"Libzip", Libzip(9)},              {"LibzipLevel1", Libzip(1)},
    {"SevenZip1", SevenZip(1)},         {"SevenZip5", SevenZip(5)},
    {"SevenZip9", SevenZip(9)},
};

// Names the writer when a case fails, instead of the bytes of the struct.
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

bool IsFolder(const update::ZipEntry& entry) { return !entry.name.empty() && entry.name.back() == '/'; }

// Collects what went wrong, keeping the first few messages so a failure names entries without
// printing thousands of lines.
struct Failures {
  size_t count = 0;
  std::string first;
  void Add(const std::string& what) {
    if (++count <= 10) first += "\n  " + what;
  }
};

// The inflaters to hold every archive to; ISA-L where the build has it.
#if defined(UMBRAVEL_WITH_ISAL)
constexpr bool kIsalBuiltIn = true;
#else
constexpr bool kIsalBuiltIn = false;
#endif
constexpr std::pair<update::Inflater, const char*> kInflaters[] = {
    {update::Inflater::kIsal, "ISA-L"}, {update::Inflater::kZlib, "zlib"}};

// Makes new streams use one inflater while it lives, then the build's own choice again.
struct InflaterScope {
  explicit InflaterScope(update::Inflater inflater) { update::UseInflaterForTests(inflater); }
  ~InflaterScope() {
    update::UseInflaterForTests(kIsalBuiltIn ? update::Inflater::kIsal : update::Inflater::kZlib);
  }
};

// Reads every entry back with Copy and with ExtractAll (into `out`) and compares it with what
// was written.
void ReadBack(const update::ZipReader& reader, const Tree& tree, const std::string& out,
              const std::string& label) {
  std::string error;
  Failures copy_failures;
  std::vector<const update::ZipEntry*> files;
  size_t deflated = 0;
  for (const update::ZipEntry& entry : reader.entries()) {
    if (IsFolder(entry)) continue;
    const auto expected = tree.find(entry.name);
    if (expected == tree.end()) {
      copy_failures.Add("unexpected entry " + entry.name);
      continue;
    }
    files.push_back(&entry);
    deflated += entry.method == 8;
    std::string read;
    std::string copy_error;
    const bool copied = reader.Copy(entry, [&read](const char* bytes, size_t length) {
      read.append(bytes, length);
      return true;
    }, copy_error);
    if (!copied) copy_failures.Add(entry.name + ": " + copy_error);
    else if (read != expected->second) copy_failures.Add(entry.name + ": different bytes");
  }
  EXPECT_EQ(files.size(), tree.size()) << label << ": entries missing from the archive";
  EXPECT_EQ(copy_failures.count, 0u) << label << ", Copy:" << copy_failures.first;

  ASSERT_TRUE(reader.ExtractAll(files, out, error)) << label << ", ExtractAll: " << error;
  Failures extract_failures;
  for (const update::ZipEntry* entry : files) {
    if (testing_support::ReadText(out + "/" + entry->name) != tree.at(entry->name)) {
      extract_failures.Add(entry->name + ": different bytes");
    }
  }
  EXPECT_EQ(extract_failures.count, 0u) << label << ", ExtractAll:" << extract_failures.first;
  fs::remove_all(out);
  std::printf("%s: %zu entries compared (%zu deflated, %zu stored)\n", label.c_str(),
              files.size(), deflated, files.size() - deflated);
}

class ZipReaderWriters : public testing::TestWithParam<Writer> {};

TEST_P(ZipReaderWriters, EveryEntryReadsBackByteForByte) {
  const Writer& writer = GetParam();
  testing_support::TempDir dir;
  const Tree tree = MakeTree();
  WriteTree(tree, dir / "tree");
  const std::string archive = dir / "archive.zip";
  std::string error;
  ASSERT_TRUE(writer.write(tree, dir / "tree", archive, error)) << error;
  fs::remove_all(dir / "tree");  // only the archive and `tree` in memory from here on

  update::ZipReader reader;
  ASSERT_TRUE(reader.Open(archive, error)) << writer.name << ": " << error;
  // Every inflater this build holds reads the same archive back.
  EXPECT_EQ(update::InflaterBuiltIn(update::Inflater::kIsal), kIsalBuiltIn);
  for (const auto& [inflater, inflater_name] : kInflaters) {
    if (!update::InflaterBuiltIn(inflater)) continue;
    const InflaterScope use(inflater);
    const std::string label = std::string(writer.name) + " with " + inflater_name;
    ReadBack(reader, tree, dir / ("out-" + std::string(inflater_name)), label);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipReaderWriters, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& writer) { return writer.param.name; });

}  // namespace
