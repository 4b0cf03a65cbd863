// update::ZipReader reading back what zlib's deflate wrote: the input chooses the deflate
// settings (level, strategy, window, memory level, flush points) and the bytes, which may end
// in a run of incompressible noise (or of zeros) so that entries reach past the reader's 64 KiB
// pieces the way media files do. The entry, wrapped in a zip archive, must come back exactly.
//
// Input: [level] [strategy] [window] [memory] [flush every, KiB] [noise length, 3 bytes LE]
//        [noise seed, 0 for zeros] then the bytes that come before the noise.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "launcher/update/zip/zip_reader.h"

namespace {

constexpr size_t kSettings = 9;
constexpr size_t kLargestNoise = 256 * 1024;

struct Settings {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int window_bits = 15;
  int memory_level = 8;
  size_t flush_every = 0;  // bytes between Z_SYNC_FLUSH points; 0 for none
};

Settings Choose(const uint8_t* data) {
  static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  Settings settings;
  settings.level = data[0] % 10;
  settings.strategy = kStrategies[data[1] % 5];
  settings.window_bits = 9 + data[2] % 7;
  settings.memory_level = 1 + data[3] % 9;
  settings.flush_every = size_t{data[4]} * 1024;
  return settings;
}

std::string Noise(size_t length, uint64_t seed) {
  std::string noise(length, '\0');
  if (seed == 0) return noise;
  for (char& c : noise) {
    seed += 0x9E3779B97F4A7C15ull;  // splitmix64
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    c = static_cast<char>((z ^ (z >> 31)) & 0xFF);
  }
  return noise;
}

// Raw deflate (no zlib header), as zip entries hold it.
std::string Deflate(const std::string& data, const Settings& settings) {
  z_stream z{};
  fuzz::Require(deflateInit2(&z, settings.level, Z_DEFLATED, -settings.window_bits,
                             settings.memory_level, settings.strategy) == Z_OK,
                "deflate starts");
  std::string out;
  char piece[65536];
  size_t at = 0;
  for (;;) {
    const size_t step = settings.flush_every ? settings.flush_every : data.size();
    const size_t take = std::min(step, data.size() - at);
    const int flush = at + take == data.size() ? Z_FINISH : Z_SYNC_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    z.avail_in = static_cast<uInt>(take);
    at += take;
    int result;
    do {
      z.next_out = reinterpret_cast<Bytef*>(piece);
      z.avail_out = sizeof piece;
      result = deflate(&z, flush);
      out.append(piece, sizeof piece - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

void Le16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Le32(std::string& out, uint32_t value) {
  Le16(out, value & 0xFFFF);
  Le16(out, value >> 16);
}

// One deflated entry "entry.bin" in a plain zip archive: local header, data, central directory.
std::string Wrap(const std::string& compressed, const std::string& data) {
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  const std::string name = "entry.bin";
  auto common = [&](std::string& out) {
    Le16(out, 20);  // version needed
    Le16(out, 0);   // flags
    Le16(out, 8);   // deflated
    Le32(out, 0);   // time and date
    Le32(out, crc);
    Le32(out, static_cast<uint32_t>(compressed.size()));
    Le32(out, static_cast<uint32_t>(data.size()));
    Le16(out, static_cast<uint32_t>(name.size()));
    Le16(out, 0);  // extra field
  };
  std::string zip;
  Le32(zip, 0x04034B50);
  common(zip);
  zip += name + compressed;
  const uint32_t directory_at = static_cast<uint32_t>(zip.size());
  Le32(zip, 0x02014B50);
  Le16(zip, 0x031E);  // made by Unix
  common(zip);
  Le16(zip, 0);  // comment
  Le16(zip, 0);  // disk
  Le16(zip, 0);  // internal attributes
  Le32(zip, 0100644u << 16);
  Le32(zip, 0);  // local header offset
  zip += name;
  const uint32_t directory_size = static_cast<uint32_t>(zip.size()) - directory_at;
  Le32(zip, 0x06054B50);
  Le32(zip, 0);  // disks
  Le16(zip, 1);
  Le16(zip, 1);
  Le32(zip, directory_size);
  Le32(zip, directory_at);
  Le16(zip, 0);
  return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSettings) return 0;
  const Settings settings = Choose(data);
  const size_t noise_length =
      (size_t{data[5]} | size_t{data[6]} << 8 | size_t{data[7]} << 16) % (kLargestNoise + 1);
  const std::string bytes =
      std::string(reinterpret_cast<const char*>(data) + kSettings, size - kSettings) + Noise(noise_length, data[8]);
  const std::string path = fuzz::Scratch() + "/round-trip.zip";
  fuzz::WriteFile(path, Wrap(Deflate(bytes, settings), bytes));

  update::ZipReader reader;
  std::string error;
  const bool opened = reader.Open(path, error);
  if (!opened) std::fprintf(stderr, "%s\n", error.c_str());
  fuzz::Require(opened && reader.entries().size() == 1, "the archive opens");
  std::string read;
  const bool copied = reader.Copy(reader.entries()[0], [&read](const char* piece, size_t length) {
    read.append(piece, length);
    return true;
  }, error);
  if (!copied) std::fprintf(stderr, "%s\n", error.c_str());
  fuzz::Require(copied, "a sound entry is read");
  fuzz::Require(read == bytes, "the bytes come back exactly");
  return 0;
}
