// A patch update of a large game, side by side in one run: `UmbravelLauncher --update` from
// version 1 to 2 over nginx on loopback, against `curl` downloading the same patch followed by
// `unzip -q -o` extracting it into the game (once more followed by `sync`, since the update
// flushes what it installed before it says done), and `rsync -a --delete` from the version 2
// tree, which needs no download at all.
//
// The game (generated once by Python and kept, with the feed umbravel-publish makes of it):
// 20,000 files of 2 GiB in all by default, text-like data with incompressible stretches, among
// them a 210 MiB pack. Version 2 changes 400 files (the pack among them), adds 100 and removes
// 50. Before every run the game folder is made again from version 1 with hard links (no
// contender writes into an existing file: the update renames, unzip and rsync replace), so the
// copies cost no time of their own. The launcher is timed twice over: to its "Updated to
// version" line (what the player waits for) and to its exit. Rounds alternate and the median
// decides; the exit status is 1 when the update, to its exit, takes more than 0.8 times curl +
// unzip.
//
// The launcher runs once more per round while another program has 2 GiB written and not yet on
// the disk (a file of that size written just before, on the same file system, removed after):
// the update flushes only what it wrote, so it should not wait for them. `sync` with the same
// 2 GiB unwritten is timed beside it: what a flush of the whole file system would wait for.
//
//
// Then a repair of the version 2 game with nine small files damaged (each in the full install's
// 1.6 GB archive), against a repair of the intact game: the goal is at most 1.2 times the
// intact repair's time, and under 1 MB of archive bytes beyond the directories read.
//
// usage: update_patch_bench [--dir PATH] [--rounds N] [--files N] [--mib N] [--others-mib N]
// Run it while nothing else builds or runs: build/bench/bench/update_patch_bench (make bench
// builds it). The first run writes the trees and the feed (several minutes).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/median.h"
#include "launcher/update/zip/zip_reader.h"

namespace {

namespace fs = std::filesystem;

// argv: root, file count, MiB in all. Writes root/v1 and root/v2 (v2 shares v1's unchanged files
// through hard links).
constexpr char kWriter[] = R"PY(
import os, random, sys
root, files, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) << 20
rng = random.Random(5)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))).encode()
         for _ in range(5000)]
base = b" ".join(rng.choice(words) for _ in range(1500000))
noise = rng.randbytes(8 << 20)

def write(path, size, seed):
    r = random.Random(seed)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            piece = min(left, 65536)
            if r.random() < 0.3:  # media-like stretches that do not compress
                at = r.randrange(0, len(noise) - piece)
                f.write(noise[at:at + piece])
            else:
                at = r.randrange(0, len(base) - piece)
                f.write(base[at:at + piece])
            left -= piece

pack = 210 << 20
average = max(1, (total - pack) // max(1, files - 1))
names = ["Data/Set%03d/file%05d.dat" % (i % 200, i) for i in range(files - 1)]
sizes = [rng.randint(1, 2 * average) for _ in names]
v1 = os.path.join(root, "v1")
for i, (name, size) in enumerate(zip(names, sizes)):
    write(os.path.join(v1, name), size, i)
write(os.path.join(v1, "Data/Packs/world.pak"), pack, -1)

v2 = os.path.join(root, "v2")
os.system("cp -al '%s' '%s'" % (v1, v2))
order = list(range(len(names)))
rng.shuffle(order)
for k, i in enumerate(order[:399]):
    path = os.path.join(v2, names[i])
    os.unlink(path)  # a new file: v1 keeps its own
    write(path, sizes[i], 1000000 + k)
os.unlink(os.path.join(v2, "Data/Packs/world.pak"))
write(os.path.join(v2, "Data/Packs/world.pak"), pack, -2)
for i in order[399:449]:
    os.unlink(os.path.join(v2, names[i]))
for k in range(100):
    write(os.path.join(v2, "Data/Added/new%03d.dat" % k), rng.randint(1, 2 * average), 2000000 + k)
)PY";

struct Options {
  std::string dir = "/tmp/umbravel-patch-bench";
  int rounds = 3;
  int files = 20000;
  int mib = 2048;
  int others_mib = 2048;  // another program's unwritten bytes for the launcher's second line
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The trees and the signed feed, made once and kept.
bool MakeFeed(const Options& o) {
  const std::string trees = o.dir + "/trees", feed = o.dir + "/feed", keys = o.dir + "/keys";
  const std::string publish = UMBRAVEL_PUBLISH_EXE;
  if (!fs::exists(trees + "/v2")) {
    std::printf("writing the game, %d files of %d MiB, twice (once; kept in %s)...\n", o.files,
                o.mib, trees.c_str());
    std::fflush(stdout);
    fs::remove_all(trees);
    fs::create_directories(trees);
    std::ofstream(o.dir + "/write.py") << kWriter;
    if (!Shell("/usr/bin/python3 " + Quoted(o.dir + "/write.py") + " " + Quoted(trees) + " " +
               std::to_string(o.files) + " " + std::to_string(o.mib))) {
      return false;
    }
    fs::remove_all(feed);
  }
  if (!fs::exists(keys + "/secret.key") &&
      !Shell(publish + " keygen --secret " + Quoted(keys + "/secret.key") + " --public " +
             Quoted(keys + "/public.hex") + " >/dev/null")) {
    return false;
  }
  if (!fs::exists(feed + "/latest.json")) {
    std::printf("publishing versions 1 and 2 with umbravel-publish (once; kept in %s)...\n",
                feed.c_str());
    std::fflush(stdout);
    fs::remove_all(feed);
    for (int version : {1, 2}) {
      if (!Shell(publish + " release --feed " + Quoted(feed) + " --game " +
                 Quoted(trees + "/v" + std::to_string(version)) + " --version " +
                 std::to_string(version) + " --key " + Quoted(keys + "/secret.key") +
                 " >/dev/null")) {
        fs::remove_all(feed);
        return false;
      }
    }
  }
  return true;
}

// The game folder at version 1, its files hard links to the kept tree.
bool FreshGame(const Options& o, const std::string& game) {
  fs::remove_all(game);
  if (!Shell("cp -al " + Quoted(o.dir + "/trees/v1") + " " + Quoted(game))) return false;
  std::ofstream(game + "/VERSION") << "1\n";
  return true;
}

// The game folder at version 2, with `damaged` small files that the repair must put back: each
// replaced by other bytes in a new file, so the kept tree keeps its own.
bool DamagedGame(const Options& o, const std::string& game, int damaged) {
  fs::remove_all(game);
  if (!Shell("cp -al " + Quoted(o.dir + "/trees/v2") + " " + Quoted(game))) return false;
  std::ofstream(game + "/VERSION") << "2\n";
  int done = 0;
  for (int i = 1; done < damaged && i < o.files; i += o.files / 11) {
    char name[64];
    std::snprintf(name, sizeof name, "/Data/Set%03d/file%05d.dat", i % 200, i);
    if (!fs::exists(game + name)) continue;  // removed in version 2
    fs::remove(game + name);
    std::ofstream(game + name) << "damaged";
    ++done;
  }
  return done == damaged;
}

// Repairs of the damaged and the intact game, side by side; prints the goal's lines. False
// when the goal is missed.
bool RepairRounds(const Options& o, const std::map<std::string, std::string>& env,
                  const std::string& nginx_work, bool& ok) {
  const std::string game = env.at("UMBRAVEL_PACKAGE_ROOT");
  const char* names[] = {"--repair of 9 damaged files", "--repair of the intact game"};
  std::vector<double> seconds[2];
  std::vector<uint64_t> bytes;
  for (int round = 0; round < o.rounds && ok; ++round) {
    for (int c = 0; c < 2 && ok; ++c) {
      ok = DamagedGame(o, game, c == 0 ? 9 : 0);
      bench::ServedBytes(nginx_work, "");
      const bench::Run run = bench::Time({UMBRAVEL_LAUNCHER_EXE, "--repair"}, env);
      ok = ok && run.ok;
      if (!ok) std::fprintf(stderr, "%s failed\n", names[c]);
      seconds[c].push_back(run.seconds);
      if (c == 0) bytes.push_back(bench::ServedBytes(nginx_work, ".zip"));
    }
  }
  if (!ok) return false;
  std::printf("repair of version 2 (%d files), %d rounds\n", o.files, o.rounds);
  for (int c = 0; c < 2; ++c) {
    std::printf("  %-30s median %7.3f s  best %7.3f s\n", names[c], Median(seconds[c]),
                *std::min_element(seconds[c].begin(), seconds[c].end()));
  }
  // The directories the repair may read: those of every archive of the feed.
  uint64_t directories = 0;
  for (const char* archive : {"/feed/full-1.zip", "/feed/patch-2.zip"}) {
    uint64_t offset = 0, size = 0;
    std::string error;
    if (update::ZipReader::LocateDirectory(o.dir + archive, offset, size, error)) {
      directories += size;
    }
  }
  const uint64_t most = *std::max_element(bytes.begin(), bytes.end());
  std::printf("  archive bytes fetched by the damaged repair: %.1f KiB (most of any round; the "
              "archives' directories hold %.1f KiB)\n",
              most / 1024.0, directories / 1024.0);
  const double ratio = Median(seconds[0]) / Median(seconds[1]);
  const bool met = ratio <= 1.2 && most < (1u << 20) + directories + 2 * update::ZipReader::kTailBytes;
  std::printf("goal: at most 1.2x the intact repair, under 1 MB plus the directories: %s "
              "(%.2fx)\n",
              met ? "met" : "MISSED", ratio);
  return met;
}

Options ReadOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--dir") o.dir = value;
    if (name == "--rounds") o.rounds = std::max(1, std::atoi(value.c_str()));
    if (name == "--files") o.files = std::max(100, std::atoi(value.c_str()));
    if (name == "--mib") o.mib = std::max(256, std::atoi(value.c_str()));
    if (name == "--others-mib") o.others_mib = std::max(1, std::atoi(value.c_str()));
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ReadOptions(argc, argv);
  if (!MakeFeed(o)) {
    std::fprintf(stderr, "the game or its feed could not be written\n");
    return 2;
  }
  const std::string feed = o.dir + "/feed", game = o.dir + "/game";
  const int port = bench::FreePort();
  const pid_t nginx = bench::StartNginx(feed, o.dir + "/nginx", port);
  if (nginx < 0) {
    std::fprintf(stderr, "nginx did not start: %s\n",
                 bench::ReadAll(o.dir + "/nginx/error.log").c_str());
    return 2;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  std::string key = bench::ReadAll(o.dir + "/keys/public.hex");
  key.erase(key.find_last_not_of("\n") + 1);
  const std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"},
                                                  {"HOME", o.dir},
                                                  {"UMBRAVEL_PACKAGE_ROOT", game},
                                                  {"UMBRAVEL_UPDATE_URL", url},
                                                  {"UMBRAVEL_UPDATE_PUBLIC_KEY", key}};
  const std::string curl_unzip = "set -e; cd " + Quoted(o.dir) + "; /usr/bin/curl -sSf -o patch.zip " +
                                 url + "/patch-2.zip; /usr/bin/unzip -q -o patch.zip -d game";
  struct Contender {
    const char* name;
    std::vector<std::string> argv;
  };
  const std::string others = o.dir + "/others.bin";
  const std::string write_others = "/usr/bin/dd if=/dev/zero of=" + Quoted(others) +
                                    " bs=1M count=" + std::to_string(o.others_mib) + " status=none";
  std::vector<Contender> contenders = {
      {"UmbravelLauncher --update", {UMBRAVEL_LAUNCHER_EXE, "--update"}},
      {"  ... others' data unwritten", {UMBRAVEL_LAUNCHER_EXE, "--update"}},
      {"sync, others' data unwritten", {"/bin/bash", "-c", "sync"}},
      {"curl + unzip -q -o", {"/bin/bash", "-c", curl_unzip}},
      {"curl + unzip -q -o + sync", {"/bin/bash", "-c", curl_unzip + "; sync"}},
  };
  // rsync is a yardstick only, and not among the project's dependencies: shown where it is.
  if (fs::exists("/usr/bin/rsync")) {
    contenders.push_back(
        {"rsync -a --delete", {"/usr/bin/rsync", "-a", "--delete", o.dir + "/trees/v2/", game + "/"}});
  } else {
    std::printf("(rsync is not installed here: its line is left out)\n");
  }
  std::printf("patch update of %d files (%d MiB): 400 changed, 100 added, 50 removed; patch %.1f "
              "MiB from nginx on loopback; %d rounds\n",
              o.files, o.mib, fs::file_size(feed + "/patch-2.zip") / 1048576.0, o.rounds);
  std::vector<std::vector<double>> seconds(contenders.size());
  std::vector<double> to_result;
  std::vector<long> peaks(contenders.size(), 0);
  bool ok = true;
  for (int round = 0; round < o.rounds && ok; ++round) {
    for (size_t c = 0; c < contenders.size() && ok; ++c) {
      fs::remove(o.dir + "/patch.zip");
      ok = c == 2 || FreshGame(o, game);  // sync touches no game
      const bool with_others = c == 1 || c == 2;
      if (with_others) ok = ok && Shell("sync; " + write_others);
      const bench::Run run = bench::Time(contenders[c].argv, env,
                                         c == 0 ? "Updated to version" : "", !with_others);
      if (with_others) fs::remove(others);
      ok = ok && run.ok && (c != 0 || run.to_marker > 0);
      if (!ok) std::fprintf(stderr, "%s failed\n", contenders[c].name);
      seconds[c].push_back(run.seconds);
      if (c == 0) to_result.push_back(run.to_marker);
      peaks[c] = std::max(peaks[c], run.peak_kib);
    }
  }
  const bool repair_met = ok && RepairRounds(o, env, o.dir + "/nginx", ok);
  bench::StopNginx(nginx);
  fs::remove_all(game);
  fs::remove(o.dir + "/patch.zip");
  if (!ok) return 2;
  std::vector<double> medians;
  for (size_t c = 0; c < contenders.size(); ++c) {
    medians.push_back(Median(seconds[c]));
    std::printf("  %-28s median %7.3f s  best %7.3f s  peak memory %6.1f MiB\n",
                contenders[c].name, medians.back(),
                *std::min_element(seconds[c].begin(), seconds[c].end()), peaks[c] / 1024.0);
  }
  std::printf("  %-28s median %7.3f s\n", "  ... to \"Updated to version\"", Median(to_result));
  const double ratio = medians[0] / medians[3];
  std::printf("goal: at most 0.8x curl + unzip: %s (%.2fx; to the result line %.2fx)\n",
              ratio <= 0.8 ? "met" : "MISSED", ratio, Median(to_result) / medians[3]);
  std::printf("with %d MiB of another program unwritten: %.2fx the update's time alone; a flush "
              "of the whole file system would wait %.3f s\n",
              o.others_mib, medians[1] / medians[0], medians[2]);
  return ratio <= 0.8 && repair_met ? 0 : 1;
}
