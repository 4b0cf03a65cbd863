/*
 * Turns a list of entries into an archive by running a Python script on files placed in a folder
 * next to it, and offers helpers to find and overwrite fields in an archive's bytes. A fixture is
 * read into a string, patched in place and written back. The offset helpers expect a well-formed
 * archive and positions inside it.
 */
#include "tests/support/python_zip.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"

namespace testing_support {
namespace {

// Entry bytes travel through files beside the archive, so nothing needs escaping.
constexpr char kScript[] = R"PY(
import sys, warnings, zipfile
warnings.simplefilter("ignore")  # duplicate names are wanted here
out, parts, zip64, count = sys.argv[1], sys.argv[2], sys.argv[3] == "1", int(sys.argv[4])
if zip64:
    # Every size, offset and count then passes the limits, so the writer takes its zip64 paths.
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
with zipfile.ZipFile(out, "w") as z:
    z.comment = open(parts + "/comment", "rb").read()
    for i in range(count):
        meta = open(parts + "/%d.meta" % i, "rb").read().split(b"\n", 2)
        info = zipfile.ZipInfo(meta[2].decode("utf-8"), date_time=(2024, 5, 1, 12, 0, 0))
        info.compress_type = int(meta[0])
        info.external_attr = int(meta[1]) << 16
        with z.open(info, "w", force_zip64=zip64) as entry:
            entry.write(open(parts + "/%d.data" % i, "rb").read())
)PY";

void Save(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

bool WritePythonZip(const std::string& path, const std::vector<PyEntry>& entries,
                    const PyZipOptions& options, std::string& error) {
  const std::string parts = path + ".parts";
  std::filesystem::create_directories(parts);
  Save(parts + "/make.py", kScript);
  Save(parts + "/comment", options.comment);
  for (size_t i = 0; i < entries.size(); ++i) {
    const PyEntry& e = entries[i];
    // The name goes last because the script splits at the first two newlines only, so a newline in
    // the name survives. The mode is written in decimal: octal 0100644 becomes 33188.
    Save(parts + "/" + std::to_string(i) + ".meta",
         std::to_string(e.method) + "\n" + std::to_string(e.mode) + "\n" + e.name);
    Save(parts + "/" + std::to_string(i) + ".data", e.data);
  }
  const ProcessResult result = RunProcess(
      {"/usr/bin/python3", parts + "/make.py", path, parts, options.zip64 ? "1" : "0",
       std::to_string(entries.size())},
      {{"PATH", "/usr/bin:/bin"}}, "", 60);
  std::filesystem::remove_all(parts);
  // Filled on success as well, so only the return value tells whether the script succeeded.
  error = result.err + result.out;
  return result.status == 0;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) { Save(path, bytes); }

uint32_t GetLe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Goes from the highest byte down: 01 02 00 00 gives 0x0201, which is 513. The unsigned cast
  // keeps bytes from 0x80 up from being sign-extended.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void PutLe16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  PutLe16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  PutLe16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Searches from the back, so the same bytes in entry data are not met first; the archive comment
// must not contain them.
size_t EndRecordAt(const std::string& bytes) { return bytes.rfind("PK\x05\x06"); }

// Starts from the central directory offset in the end record and steps over `index` headers, each
// 46 fixed bytes plus its name, extra field and comment lengths. A 5-byte name with nothing else
// moves 51 bytes on.
size_t CentralHeaderAt(const std::string& bytes, size_t index) {
  size_t at = GetLe32(bytes, EndRecordAt(bytes) + 16);
  for (size_t i = 0; i < index; ++i) {
    at += 46 + static_cast<unsigned char>(bytes[at + 28]) + 256 * static_cast<unsigned char>(bytes[at + 29]) +
          static_cast<unsigned char>(bytes[at + 30]) + 256 * static_cast<unsigned char>(bytes[at + 31]) +
          static_cast<unsigned char>(bytes[at + 32]) + 256 * static_cast<unsigned char>(bytes[at + 33]);
  }
  return at;
}

}  // namespace testing_support
