// Copying one entry out of an archive: the size and CRC-32 checks every copy passes through.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "launcher/update/zip/raw_inflate.h"
#include "launcher/update/zip/zip_bytes.h"
#include "launcher/update/zip/zip_reader.h"

namespace update {
namespace {

using namespace zip_bytes;

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint64_t kLocalHeaderBytes = 30;
constexpr uint64_t kLargestRead = 64ull << 20;
constexpr size_t kPiece = 65536;

// Positions `stream` at the entry's data, past a local header that must be there in full.
bool SeekToData(std::FILE* stream, const ZipEntry& entry) {
  if (!stream || std::ferror(stream)) return false;
  unsigned char header[kLocalHeaderBytes];
  if (!SeekTo(stream, entry.local_header_offset) ||
      std::fread(header, 1, sizeof header, stream) != sizeof header ||
      Le32(header) != kLocalSignature) {
    return false;
  }
  const uint64_t skip = uint64_t{Le16(header + 26)} + Le16(header + 28);
  return SeekTo(stream, entry.local_header_offset + kLocalHeaderBytes + skip);
}

struct Checked {
  uint64_t total = 0;
  uint32_t crc = 0;
};

bool CopyDeflated(std::FILE* stream, const ZipEntry& entry, const ZipReader::Sink& sink,
                  Checked& checked, std::string& error) {
  RawInflate inflater;
  if (!inflater.ready()) {
    error = "the inflater failed to start";
    return false;
  }
  const std::unique_ptr<unsigned char[]> in(new unsigned char[kPiece]);
  const std::unique_ptr<unsigned char[]> out(new unsigned char[kPiece]);
  uint64_t remaining = entry.compressed_size;
  for (;;) {
    // Feed the inflater whenever it has used up its input and compressed bytes remain. A call
    // may empty its input and fill its output at once (common inside stored blocks), and one
    // may fill its output with the input already gone and more still to give; neither is damage.
    if (inflater.InputLeft() == 0 && remaining > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kPiece));
      if (std::fread(in.get(), 1, want, stream) != want) {
        error = "damaged zip entry " + entry.name;
        return false;
      }
      remaining -= want;
      inflater.SetInput(in.get(), want);
    }
    const size_t input_before = inflater.InputLeft();
    size_t produced = 0;
    const RawInflate::Step step = inflater.Inflate(out.get(), kPiece, produced);
    // With a whole output piece free, a call that makes nothing and takes nothing is stuck: the
    // stream is broken, or the entry ends before its stream does.
    const bool stuck = produced == 0 && inflater.InputLeft() == input_before &&
                       step == RawInflate::Step::kMore;
    if (step == RawInflate::Step::kDamaged || stuck) {
      error = "damaged zip entry " + entry.name;
      return false;
    }
    checked.crc = Crc32(checked.crc, out.get(), produced);
    checked.total += produced;
    if (checked.total > entry.uncompressed_size) {
      error = "zip entry larger than stated: " + entry.name;
      return false;
    }
    if (produced > 0 && !sink(reinterpret_cast<const char*>(out.get()), produced)) {
      error = "cannot write " + entry.name;
      return false;
    }
    if (step == RawInflate::Step::kEnd) return true;
  }
}

bool CopyStored(std::FILE* stream, const ZipEntry& entry, const ZipReader::Sink& sink,
                Checked& checked, std::string& error) {
  // Stored bytes are their own uncompressed bytes: differing sizes can only fail the final
  // check, so they fail before any of the surplus reaches the sink.
  if (entry.compressed_size != entry.uncompressed_size) {
    error = "zip entry failed its check: " + entry.name;
    return false;
  }
  const std::unique_ptr<unsigned char[]> piece(new unsigned char[kPiece]);
  for (uint64_t remaining = entry.compressed_size; remaining > 0;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, kPiece));
    if (std::fread(piece.get(), 1, want, stream) != want) {
      error = "truncated zip entry " + entry.name;
      return false;
    }
    remaining -= want;
    checked.crc = Crc32(checked.crc, piece.get(), want);
    checked.total += want;
    if (!sink(reinterpret_cast<const char*>(piece.get()), want)) {
      error = "cannot write " + entry.name;
      return false;
    }
  }
  return true;
}

}  // namespace

bool ZipReader::CopyFrom(std::FILE* stream, const ZipEntry& entry, const Sink& sink,
                         std::string& error) {
  if (!SeekToData(stream, entry)) {
    error = "bad zip entry " + entry.name;
    return false;
  }
  Checked checked{0, 0};
  bool copied = false;
  if (entry.method == 8) {
    copied = CopyDeflated(stream, entry, sink, checked, error);
  } else if (entry.method == 0) {
    copied = CopyStored(stream, entry, sink, checked, error);
  } else {
    error = "unsupported compression in " + entry.name;
  }
  if (!copied) return false;
  if (checked.total != entry.uncompressed_size || checked.crc != entry.crc) {
    error = "zip entry failed its check: " + entry.name;
    return false;
  }
  return true;
}

bool ZipReader::Copy(const ZipEntry& entry, const Sink& sink, std::string& error) const {
  const File stream(std::fopen(path_.c_str(), "rb"));
  return CopyFrom(stream.get(), entry, sink, error);
}

bool ZipReader::Extract(const ZipEntry& entry, const std::string& destination,
                        std::string& error) const {
  namespace fs = std::filesystem;
  std::error_code ignored;  // a missing parent or a stale file shows up when opening below
  fs::create_directories(fs::path(destination).parent_path(), ignored);
  fs::remove(destination, ignored);
  std::FILE* out = std::fopen(destination.c_str(), "wb");
  if (!out) {
    error = "cannot write " + destination;
    return false;
  }
  const bool copied = Copy(
      entry,
      [out](const char* bytes, size_t length) {
        return std::fwrite(bytes, 1, length, out) == length && !std::ferror(out);
      },
      error);
  bool written = !std::ferror(out);
  if (std::fclose(out) != 0) written = false;
  if (!copied) return false;
  if (!written) {
    error = "cannot write " + destination + " (disk full?)";
    return false;
  }
  if (entry.IsExecutable()) {
    fs::permissions(destination, fs::perms::owner_exec | fs::perms::group_exec |
                                     fs::perms::others_exec, fs::perm_options::add, ignored);
  }
  return true;
}

bool ZipReader::Read(const ZipEntry& entry, std::string& out, std::string& error) const {
  out.clear();
  if (entry.uncompressed_size > kLargestRead) {
    error = "entry too large to read: " + entry.name;
    return false;
  }
  out.reserve(static_cast<size_t>(entry.uncompressed_size));
  return Copy(
      entry,
      [&out](const char* bytes, size_t length) {
        out.append(bytes, length);
        return true;
      },
      error);
}

}  // namespace update
