// Our SHA-256 against `openssl dgst -sha256`, side by side in one run, on one file in the page
// cache (1 GiB unless told otherwise). A repair hashes every installed file, so its speed is this
// speed. Rounds alternate between the contenders so that a disturbance hits each alike; the
// median of the rounds decides, and the exit status is 1 when ours is slower than openssl.
//
// usage: update_sha256_bench [--mib N] [--rounds N] [--file PATH]
// Run it while nothing else builds or runs: build/bench/bench/update_sha256_bench (make bench
// builds it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/median.h"
#include "launcher/update/feed/sha256.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  uint64_t mib = 1024;
  int rounds = 5;
  std::string file;
};

struct Result {
  std::string digest;
  double seconds = 0;
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--mib") options.mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (name == "--rounds") options.rounds = std::atoi(argv[i + 1]);
    else if (name == "--file") options.file = argv[i + 1];
    else return false;
  }
  if (options.file.empty()) {
    options.file = (std::filesystem::temp_directory_path() / "umbravel-sha256-bench.bin").string();
  }
  return argc % 2 == 1 && options.mib > 0 && options.rounds > 0;
}

// Pseudo-random bytes, so that no layer below can shortcut runs of zeros.
bool WriteTestFile(const std::string& path, uint64_t bytes) {
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == bytes && !ec) return true;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<uint64_t> chunk(1 << 17);  // 1 MiB
  uint64_t x = 0x9E3779B97F4A7C15ull;
  bool ok = true;
  for (uint64_t written = 0; ok && written < bytes; written += 8 * chunk.size()) {
    for (uint64_t& word : chunk) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      word = x;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(8 * chunk.size(), bytes - written));
    ok = std::fwrite(chunk.data(), 1, n, file) == n;
  }
  return std::fclose(file) == 0 && ok;
}

Result Ours(const std::string& path, bool portable) {
  update::Sha256::ForcePortableForTests(portable);
  const auto start = Clock::now();
  Result result{update::Sha256File(path), 0};
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  update::Sha256::ForcePortableForTests(false);
  return result;
}

// The whole command, process start included, as a user would run it.
Result OpenSsl(const std::string& path) {
  const std::string command = "openssl dgst -sha256 -r '" + path + "'";
  const auto start = Clock::now();
  std::FILE* pipe = popen(command.c_str(), "r");
  char line[512] = {};
  const bool got = pipe && std::fgets(line, sizeof line, pipe);
  const int status = pipe ? pclose(pipe) : -1;
  Result result{got && status == 0 ? std::string(line, strcspn(line, " \n")) : "", 0};
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

void Print(const char* name, const std::vector<double>& seconds, double bytes) {
  std::printf("%-28s median %6.3f GB/s   best %6.3f GB/s   (%d rounds)\n", name,
              bytes / Median(seconds) / 1e9,
              bytes / *std::min_element(seconds.begin(), seconds.end()) / 1e9,
              static_cast<int>(seconds.size()));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: update_sha256_bench [--mib N] [--rounds N] [--file PATH]\n");
    return 2;
  }
  const double bytes = static_cast<double>(options.mib << 20);
  if (!WriteTestFile(options.file, options.mib << 20)) {
    std::fprintf(stderr, "cannot write %s\n", options.file.c_str());
    return 2;
  }
  const std::string expected = update::Sha256File(options.file);  // also fills the page cache
  std::printf("file %s, %llu MiB, in the page cache; our accelerated path: %s\n",
              options.file.c_str(), static_cast<unsigned long long>(options.mib),
              update::Sha256::AcceleratedAvailable() ? update::Sha256::PathName()
                                                      : "none on this processor");
  std::vector<double> accelerated, portable, openssl;
  for (int round = 0; round < options.rounds; ++round) {
    const Result ours = Ours(options.file, false);
    const Result theirs = OpenSsl(options.file);
    const Result plain = Ours(options.file, true);
    if (ours.digest != expected || theirs.digest != expected || plain.digest != expected) {
      std::fprintf(stderr, "digests differ: %s / openssl %s / portable %s\n", ours.digest.c_str(),
                   theirs.digest.c_str(), plain.digest.c_str());
      return 2;
    }
    accelerated.push_back(ours.seconds);
    openssl.push_back(theirs.seconds);
    portable.push_back(plain.seconds);
  }
  Print("update::Sha256File (chosen)", accelerated, bytes);
  Print("openssl dgst -sha256", openssl, bytes);
  Print("update::Sha256File portable", portable, bytes);
  const bool fast_enough = Median(accelerated) <= Median(openssl);
  std::printf("ours is %s openssl (median %.3f s vs %.3f s)\n",
              fast_enough ? "at least as fast as" : "SLOWER than", Median(accelerated),
              Median(openssl));
  return fast_enough ? 0 : 1;
}
