// The console update (`UmbravelLauncher --update`) of a 1 GiB full install in four archives,
// served by Debian's nginx over loopback, against `curl` downloading the same four archives
// followed by `unzip -q` extracting them, side by side in one run. The archives (16 files of
// 16 MiB each, text made of words that deflate about as hard as game data) are written once by
// Python's zipfile and kept. Each contender runs as its own processes, timed from start to
// exit after the previous run's dirty pages were flushed; peak resident memory comes from
// wait4 (the largest process of the contender). The update also hashes every archive and
// flushes the game folder to the disk before it says done, so curl + unzip is shown once more
// followed by `sync`. Rounds alternate and the median decides. The exit status is 1 when the
// update is slower than curl + unzip or its peak memory reaches 64 MiB.
//
// usage: update_service_bench [--dir PATH] [--rounds N]
// Run it while nothing else builds or runs: build/bench/bench/update_service_bench (make bench
// builds it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/median.h"
#include "launcher/update/feed/sha256.h"

namespace {

using bench::ReadAll;
using bench::Run;
namespace fs = std::filesystem;

constexpr int kArchives = 4;

constexpr char kWriter[] = R"PY(
import random, sys, zipfile, os
out = sys.argv[1]
rng = random.Random(11)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))).encode()
         for _ in range(5000)]
base = b" ".join(rng.choice(words) for _ in range(1500000))
for a in range(4):
    name = os.path.join(out, "game-%d.zip" % a)
    with zipfile.ZipFile(name + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(16):
            with z.open("Data/pack%d/file%02d.dat" % (a, i), "w") as f:
                for _ in range(16):
                    at = rng.randrange(0, len(base) - (1 << 20))
                    f.write(base[at:at + (1 << 20)])
    os.replace(name + ".tmp", name)
)PY";

bool MakeFeed(const std::string& feed) {
  fs::create_directories(feed);
  if (!fs::exists(feed + "/game-3.zip")) {
    std::printf("writing 1 GiB of archives with Python's zipfile (once; kept in %s)...\n",
                feed.c_str());
    std::fflush(stdout);
    std::ofstream(feed + "/write.py") << kWriter;
    const std::string command = "/usr/bin/python3 '" + feed + "/write.py' '" + feed + "'";
    if (std::system(command.c_str()) != 0) return false;
  }
  std::ostringstream list;
  list << "{\"latest\": 1, \"full\": {\"base\": 1, \"archives\": [";
  for (int a = 0; a < kArchives; ++a) {
    const std::string name = "game-" + std::to_string(a) + ".zip";
    list << (a ? ", " : "") << "{\"file\": \"" << name << "\", \"size\": "
         << fs::file_size(feed + "/" + name) << ", \"sha256\": \""
         << update::Sha256File(feed + "/" + name) << "\"}";
  }
  list << "]}}\n";
  std::ofstream(feed + "/latest.json") << list.str();
  return true;
}

std::string CurlAndUnzip(const std::string& url, const std::string& out, bool flush) {
  std::string script = "set -e; cd '" + out + "'; /usr/bin/curl -sSf";
  for (int a = 0; a < kArchives; ++a) {
    script += " -o game-" + std::to_string(a) + ".zip " + url + "/game-" + std::to_string(a) +
              ".zip";
  }
  for (int a = 0; a < kArchives; ++a) {
    script += "; /usr/bin/unzip -q -o game-" + std::to_string(a) + ".zip -d game";
  }
  return flush ? script + "; sync" : script;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "/tmp/umbravel-update-bench";
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--dir") dir = argv[i + 1];
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string feed = dir + "/feed", out = dir + "/out";
  if (!MakeFeed(feed)) return 1;
  const int port = bench::FreePort();
  const pid_t nginx = bench::StartNginx(feed, dir + "/nginx", port);
  if (nginx < 0) {
    std::fprintf(stderr, "nginx did not start: %s\n", ReadAll(dir + "/nginx/error.log").c_str());
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const std::map<std::string, std::string> env = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", dir}, {"UMBRAVEL_PACKAGE_ROOT", out + "/game"},
      {"UMBRAVEL_UPDATE_URL", url}};
  struct Contender {
    const char* name;
    std::vector<std::string> argv;
  };
  const Contender contenders[] = {
      {"UmbravelLauncher --update", {UMBRAVEL_LAUNCHER_EXE, "--update"}},
      {"curl + unzip -q", {"/bin/bash", "-c", CurlAndUnzip(url, out, false)}},
      {"curl + unzip -q + sync", {"/bin/bash", "-c", CurlAndUnzip(url, out, true)}},
  };
  std::printf("1 GiB full install in %d archives over loopback from nginx, %d rounds\n",
              kArchives, rounds);
  std::vector<std::vector<double>> seconds(std::size(contenders));
  std::vector<long> peaks(std::size(contenders), 0);
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    for (size_t c = 0; c < std::size(contenders) && ok; ++c) {
      fs::remove_all(out);
      fs::create_directories(out + "/game");
      const Run run = bench::Time(contenders[c].argv, env);
      ok = run.ok;
      if (!ok) std::fprintf(stderr, "%s failed\n", contenders[c].name);
      seconds[c].push_back(run.seconds);
      peaks[c] = std::max(peaks[c], run.peak_kib);
    }
  }
  bench::StopNginx(nginx);
  fs::remove_all(out);
  if (!ok) return 1;
  std::vector<double> medians;
  for (size_t c = 0; c < std::size(contenders); ++c) {
    medians.push_back(Median(seconds[c]));
    std::printf("  %-28s median %7.3f s  best %7.3f s  peak memory %6.1f MiB\n",
                contenders[c].name, medians.back(),
                *std::min_element(seconds[c].begin(), seconds[c].end()), peaks[c] / 1024.0);
  }
  const bool fast = medians[0] <= medians[1];
  const bool small = peaks[0] < 64 * 1024;
  std::printf("goal: no slower than curl + unzip: %s (%.2fx); peak memory below 64 MiB: %s\n",
              fast ? "met" : "MISSED", medians[0] / medians[1], small ? "met" : "MISSED");
  return fast && small ? 0 : 1;
}
