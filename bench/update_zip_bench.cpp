// ZipReader::ExtractAll (with the build's inflater, ISA-L, and with zlib's) against `unzip -q`
// and `bsdtar -xf`, side by side in one run, on
//   (a) 20,000 files of 1 to 64 KiB in 200 folders, and
//   (b) four files of 256 MiB,
// both deflated by Python's zipfile (an independent writer; the archives are kept for later
// runs). Each contender runs as its own process (ours is this program with --extract), timed
// from start to exit with the page cache flushed of dirty pages first, so that every one starts
// alike; its peak resident memory comes from wait4. Rounds alternate between the contenders and
// the median decides. Then a commit of the 20,000 files into an empty game folder shows how
// many renames it takes. The exit status is 1 when a goal is missed.
//
// usage: update_zip_bench [--dir PATH] [--rounds N]
// Run it while nothing else builds or runs: build/bench/bench/update_zip_bench (make bench
// builds it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/median.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/zip/raw_inflate.h"
#include "launcher/update/zip/zip_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Writes both archives. Text made of words, each file a different stretch of it, so that
// deflate works about as hard as on game data and no two files are alike.
constexpr char kWriter[] = R"PY(
import random, sys, zipfile
out_many, out_large = sys.argv[1], sys.argv[2]
rng = random.Random(7)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))).encode()
         for _ in range(5000)]
base = b" ".join(rng.choice(words) for _ in range(1500000))
def stretch(n):
    at = rng.randrange(0, len(base) - n)
    return base[at:at + n]
with zipfile.ZipFile(out_many + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(20000):
        z.writestr("pack%02d/folder%03d/file%05d.dat" % (i % 10, i % 200, i), stretch(rng.randint(1024, 65536)))
with zipfile.ZipFile(out_large + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(4):
        with z.open("large%d.bin" % i, "w", force_zip64=True) as f:
            for _ in range(256):
                f.write(stretch(1 << 20))
import os
os.replace(out_many + ".tmp", out_many)
os.replace(out_large + ".tmp", out_large)
)PY";

struct Run {
  double seconds = 0;
  long peak_kib = 0;
  bool ok = false;
};

struct Contender {
  const char* name;
  std::vector<std::string> (*argv)(const std::string& self, const std::string& archive,
                                   const std::string& out);
};

const Contender kContenders[] = {
    {"update::ZipReader::ExtractAll",
     [](const std::string& self, const std::string& a, const std::string& o) {
       return std::vector<std::string>{self, "--extract", a, o};
     }},
    {"ExtractAll with zlib's inflate",
     [](const std::string& self, const std::string& a, const std::string& o) {
       return std::vector<std::string>{self, "--extract-zlib", a, o};
     }},
    {"unzip -q",
     [](const std::string&, const std::string& a, const std::string& o) {
       return std::vector<std::string>{"/usr/bin/unzip", "-q", a, "-d", o};
     }},
    {"bsdtar -xf",
     [](const std::string&, const std::string& a, const std::string& o) {
       return std::vector<std::string>{"/usr/bin/bsdtar", "-xf", a, "-C", o};
     }},
};

int ExtractHere(const std::string& archive, const std::string& out, bool zlib) {
  if (zlib) update::UseInflaterForTests(update::Inflater::kZlib);
  update::ZipReader reader;
  std::string error;
  std::vector<const update::ZipEntry*> all;
  if (reader.Open(archive, error)) {
    for (const update::ZipEntry& entry : reader.entries()) all.push_back(&entry);
    if (reader.ExtractAll(all, out, error)) return 0;
  }
  std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}

Run Time(const std::vector<std::string>& argv, const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  sync();  // the previous run's dirty pages must not slow this one down
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  std::fflush(nullptr);  // or the child writes out the parent's unwritten lines once more
  const pid_t pid = fork();
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Runs every contender `rounds` times on one archive; the medians, in contender order.
bool Compare(const char* title, const std::string& self, const std::string& archive,
             const std::string& out, int rounds, std::vector<double>& medians, std::vector<long>& peaks) {
  std::printf("%s\n", title);
  std::vector<std::vector<double>> seconds(std::size(kContenders));
  peaks.assign(std::size(kContenders), 0);
  for (int round = 0; round < rounds; ++round) {
    for (size_t c = 0; c < std::size(kContenders); ++c) {
      const Run run = Time(kContenders[c].argv(self, archive, out), out);
      if (!run.ok) {
        std::fprintf(stderr, "%s failed on %s\n", kContenders[c].name, archive.c_str());
        return false;
      }
      seconds[c].push_back(run.seconds);
      peaks[c] = std::max(peaks[c], run.peak_kib);
    }
  }
  medians.clear();
  for (size_t c = 0; c < std::size(kContenders); ++c) {
    medians.push_back(Median(seconds[c]));
    std::printf("  %-30s median %7.3f s  best %7.3f s  peak memory %6.1f MiB\n", kContenders[c].name,
                medians.back(), *std::min_element(seconds[c].begin(), seconds[c].end()),
                peaks[c] / 1024.0);
  }
  fs::remove_all(out);
  return true;
}

bool MakeArchives(const std::string& dir, const std::string& many, const std::string& large) {
  if (fs::exists(many) && fs::exists(large)) return true;
  std::printf("writing the archives with Python's zipfile (once; kept in %s)...\n", dir.c_str());
  std::fflush(stdout);
  const std::string script = dir + "/write_archives.py";
  std::FILE* file = std::fopen(script.c_str(), "w");
  if (!file) return false;
  std::fputs(kWriter, file);
  std::fclose(file);
  const std::string command = "/usr/bin/python3 '" + script + "' '" + many + "' '" + large + "'";
  return std::system(command.c_str()) == 0;
}

// A commit of every file of the many-files archive into an empty game folder.
bool CountCommitRenames(const std::string& archive, const std::string& game) {
  fs::remove_all(game);
  fs::create_directories(game);
  update::Transaction transaction(game);
  std::string error;
  if (!transaction.Stage(archive, error)) {
    std::fprintf(stderr, "staging failed: %s\n", error.c_str());
    return false;
  }
  const size_t files = transaction.changes().size();
  long renames = 0, change_renames = 0;
  update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string& path) {
    if (call != update::DiskCall::kRename) return 0;
    ++renames;
    change_renames += path.find("/.updater/stage/") != std::string::npos;
    return 0;
  }});
  const auto start = Clock::now();
  const bool ok = transaction.Commit(1, error);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("commit of %zu new files in 10 new top folders: %s in %.3f s, %ld renames of changes "
              "(%ld renames in all, with the journal's and VERSION's)\n",
              files,
              ok ? "done" : error.c_str(), seconds, change_renames, renames);
  fs::remove_all(game);
  return ok && change_renames == 10;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--extract") return ExtractHere(argv[2], argv[3], false);
  if (argc == 4 && std::string(argv[1]) == "--extract-zlib") return ExtractHere(argv[2], argv[3], true);
  std::string dir = (fs::temp_directory_path() / "umbravel-zip-bench").string();
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--dir") dir = argv[i + 1];
    else if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
  }
  fs::create_directories(dir);
  const std::string many = dir + "/many.zip", large = dir + "/large.zip", out = dir + "/out";
  if (!MakeArchives(dir, many, large)) {
    std::fprintf(stderr, "cannot write the archives in %s\n", dir.c_str());
    return 2;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::printf("%u processors; our extraction starts %d workers on (a)\n",
              std::max(1u, std::thread::hardware_concurrency()),
              update::ZipReader::WorkerCount(20000, update::ZipReader::DefaultThreadLimit()));
  std::vector<double> a, b;
  std::vector<long> a_peaks, b_peaks;
  if (!Compare("(a) 20,000 files of 1 to 64 KiB", self, many, out, rounds, a, a_peaks) ||
      !Compare("(b) four files of 256 MiB", self, large, out, rounds, b, b_peaks)) {
    return 2;
  }
  // Contenders: 0 ours, 1 ours with zlib, 2 unzip, 3 bsdtar.
  const bool a_goal = a[0] <= a[3] * 0.3;
  const bool b_goal = b[0] <= b[3] * 0.6;
  const bool memory_goal = b_peaks[0] < 64 * 1024;
  std::printf("(a) ours %.2fx bsdtar's time (%.3f s vs %.3f s; with zlib %.3f s): %s\n", a[0] / a[3],
              a[0], a[3], a[1], a_goal ? "within 0.3x" : "NOT within 0.3x");
  std::printf("(b) ours %.2fx bsdtar's time (%.3f s vs %.3f s; with zlib %.3f s): %s\n", b[0] / b[3],
              b[0], b[3], b[1], b_goal ? "within 0.6x" : "NOT within 0.6x");
  std::printf("(b) our peak memory %.1f MiB: %s\n", b_peaks[0] / 1024.0, memory_goal ? "below 64 MiB" : "NOT below 64 MiB");
  const bool renames_goal = CountCommitRenames(many, dir + "/game");
  return a_goal && b_goal && memory_goal && renames_goal ? 0 : 1;
}
