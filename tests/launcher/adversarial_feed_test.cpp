// The console update and repair against a feed built to attack them: archives whose entries
// climb out of the game folder, name the work area or are links; deletion lists that climb out;
// entries that inflate past what they state, archives that lie about their sizes, are cut short
// or do not match their digest; lists that are too large, signed over other bytes or older than
// one already seen; servers that never stop sending or barely send; and a journal that names
// paths outside the game folder. Every run must end with its message (a refusal, or for what is
// only to be ignored, the usual end), leave the game folder as it was, and write nothing beside
// it: the sibling folder "outside" (the player's own files), the launcher's home, temporary and
// working folders all stay as they were.
//
// The launcher is the built one. Cases that meet the transfer time limits run the same launcher
// with the update service's test hooks set (tests/support/short_limits_launcher.cpp), so they
// take seconds instead of the production minutes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "launcher/update/feed/sha256.h"
#include "launcher/update/http.h"
#include "launcher/update/install/journal.h"
#include "tests/launcher/update/updater_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/feed.h"
#include "tests/support/game_tree.h"
#include "tests/support/process.h"
#include "tests/support/publish.h"
#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr char kVictim[] = "the player's own file, beside the game\n";

// The launcher with short transfer limits and no waits between download attempts.
std::string ShortLimitsLauncher() { return UMBRAVEL_SHORT_LIMITS_LAUNCHER; }

// Everything beside the game folder, below their common parent.
Tree AroundGame(const std::string& parent) {
  Tree tree = Snapshot(parent);
  for (auto it = tree.begin(); it != tree.end();) {
    it = it->first.rfind("game/", 0) == 0 ? tree.erase(it) : std::next(it);
  }
  return tree;
}

// What only a running install keeps in the work area; "" when none of it is left.
std::string LeftInWorkArea(const std::string& game) {
  for (const char* name : {"journal.txt", "journal.txt.new", "stage", "backup"}) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(game + "/.updater/" + name, ec))) return name;
  }
  return "";
}

// The last line a stream received, without its line feed.
std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('\n') + 1);
}

// Version 1 of the small game, installed before every case.
Release Installed() { return ThreeReleases()[0]; }

FeedArchive Describe(const std::string& file, const std::string& bytes) {
  return {file, update::Sha256Hex(bytes), bytes.size()};
}

std::string ArchiveJson(const FeedArchive& a) {
  return "{\"file\": \"" + a.file + "\", \"sha256\": \"" + a.sha256 +
         "\", \"size\": " + std::to_string(a.size) + "}";
}

// latest.json offering version 2 as one patch whose archive the list describes as `listed`.
std::string PatchList(const FeedArchive& listed, int64_t issued = 0) {
  return "{\"latest\": 2, \"issued\": " + std::to_string(issued) +
         ", \"patches\": [{\"version\": 2, \"note\": \"Hostile\", \"archives\": [" +
         ArchiveJson(listed) + "]}]}\n";
}

// The sizes a central directory header and its local header state for one entry.
void StateSizes(std::string& zip, size_t entry, uint32_t compressed, uint32_t uncompressed) {
  const size_t central = CentralHeaderAt(zip, entry);
  const size_t local = GetLe32(zip, central + 42);
  for (const size_t sizes : {central + 20, local + 18}) {
    PutLe32(zip, sizes, compressed);
    PutLe32(zip, sizes + 4, uncompressed);
  }
}
uint32_t StatedCompressed(const std::string& zip, size_t entry) {
  return GetLe32(zip, CentralHeaderAt(zip, entry) + 20);
}
uint32_t StatedUncompressed(const std::string& zip, size_t entry) {
  return GetLe32(zip, CentralHeaderAt(zip, entry) + 24);
}

// Bytes that do not compress, so an archive of them is as large as they are.
std::string Noise(size_t size) {
  std::string noise(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return noise;
}

// What one run should answer.
struct Answer {
  int status;
  std::string line;  // the last line of standard error, or of standard output with `out`
  bool out = false;  // an Offline end, or a run that ends well
};

class AdversarialFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    for (const char* folder : {"home", "tmp", "cwd", "feed"}) fs::create_directories(dir_ / folder);
    FreshGame(Installed());
  }

  std::string game() const { return dir_ / "game"; }
  std::string outside() const { return dir_ / "outside"; }

  // The game folder at `release`, and the player's file beside it, as each case begins.
  void FreshGame(const Release& release) {
    fs::remove_all(game());
    WriteRelease(game(), release);
    fs::remove_all(outside());
    WriteText(outside() + "/victim.txt", kVictim);
  }

  // An archive written by Python's zipfile, as bytes.
  std::string Zip(const std::vector<PyEntry>& entries) {
    const std::string path = dir_ / "feed/made.zip";
    std::string error;
    EXPECT_TRUE(WritePythonZip(path, entries, {}, error)) << error;
    const std::string bytes = ReadBytes(path);
    fs::remove(path);
    return bytes;
  }

  // Serves `list` signed with the key the launcher trusts.
  void ServeList(const std::string& list) {
    server_.Put("/latest.json", list);
    server_.Put("/latest.json.sig", SignHex(TestKey(), list) + "\n");
  }
  // Serves version 2 as the patch archive `bytes`, listed as `listed` (by default, truly).
  void ServePatch(const std::string& bytes, const FeedArchive* listed = nullptr) {
    const FeedArchive truth = Describe("patch-2.zip", bytes);
    server_.Put("/patch-2.zip", bytes);
    ServeList(PatchList(listed != nullptr ? *listed : truth));
  }

  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env = BaseEnv(dir_ / "home");
    env["UMBRAVEL_PACKAGE_ROOT"] = game();
    env["UMBRAVEL_UPDATE_URL"] = server_.Url();
    env["UMBRAVEL_UPDATE_PUBLIC_KEY"] = TestKey().public_hex;
    env["TMPDIR"] = dir_ / "tmp";
    return env;
  }

  // Runs `launcher mode` in a folder of its own and checks its answer, the game folder as it
  // was, nothing changed beside it, and no install left half done in the work area.
  void ExpectNothingChanged(const std::string& name, const std::string& launcher,
                            const std::string& mode, const Answer& want) {
    const Tree game_before = GameFiles(game());
    const Tree around_before = AroundGame(dir_.path());
    const ProcessResult r = RunProcess({launcher, mode}, Env(), dir_ / "cwd", 30);
    EXPECT_EQ(r.status, want.status) << name << "\n" << r.out << r.err;
    EXPECT_EQ(LastLine(want.out ? r.out : r.err), want.line) << name << "\n" << r.out << r.err;
    EXPECT_EQ(FirstDifference(GameFiles(game()), game_before), "") << name;
    EXPECT_EQ(FirstDifference(AroundGame(dir_.path()), around_before), "") << name;
    EXPECT_EQ(LeftInWorkArea(game()), "") << name;
  }

  TempDir dir_;
  FaultServer server_;
};

// Entries and deletions that would write or delete beside the game folder, in its work area,
// or through a link, if their names were followed.
TEST_F(AdversarialFeedTest, UnsafeNamesInAnArchiveAreRefused) {
  const std::string planted = outside() + "/planted.txt";
  const std::string victim = outside() + "/victim.txt";
  const std::string entry = "the patch holds an unsafe entry: ";
  const std::string deletion = "the patch deletes an unsafe path: ";
  struct Case {
    const char* name;
    std::vector<PyEntry> entries;  // after a harmless change of Data/a.txt
    std::string refusal;           // after "The update could not be unpacked: "
  };
  const Case cases[] = {
      {"climbs out of the stage", {{"../../../outside/planted.txt", "x"}},
       entry + "../../../outside/planted.txt"},
      {"climbs out of the game folder", {{"../outside/planted.txt", "x"}},
       entry + "../outside/planted.txt"},
      {"climbs out from inside a folder", {{"Data/../../outside/planted.txt", "x"}},
       entry + "Data/../../outside/planted.txt"},
      {"absolute", {{planted, "x"}}, entry + planted},
      {"backslashes", {{"..\\..\\..\\outside\\planted.txt", "x"}},
       entry + "..\\..\\..\\outside\\planted.txt"},
      {"into the work area", {{".updater/journal.txt", "UB-UPDATE-JOURNAL 1\n"}},
       entry + ".updater/journal.txt"},
      {"through the work area", {{".updater/../../outside/planted.txt", "x"}},
       entry + ".updater/../../outside/planted.txt"},
      {"a link out", {{"Data/out", outside(), 0, 0120777}}, entry + "Data/out"},
      {"a file through a link",
       {{"Data/out", outside(), 0, 0120777}, {"Data/out/planted.txt", "x"}}, entry + "Data/out"},
      {"deletes beside the game", {{".update/deleted.txt", "../outside/victim.txt\n"}},
       deletion + "../outside/victim.txt"},
      {"deletes from inside a folder", {{".update/deleted.txt", "Data/../../outside/victim.txt\n"}},
       deletion + "Data/../../outside/victim.txt"},
      {"deletes an absolute path", {{".update/deleted.txt", victim + "\n"}}, deletion + victim},
      {"deletes the work area", {{".update/deleted.txt", ".updater\n"}}, deletion + ".updater"},
  };
  for (const Case& c : cases) {
    FreshGame(Installed());
    std::vector<PyEntry> entries = {{"Data/a.txt", "alpha two\n"}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    ServePatch(Zip(entries));
    ExpectNothingChanged(c.name, LauncherExe(), "--update",
                         {1, "The update could not be unpacked: " + c.refusal});
  }
}

// Archives that match their digest but whose contents lie, or that were published cut short,
// and one whose digest is not the list's.
TEST_F(AdversarialFeedTest, ArchivesThatLieAreRefused) {
  const std::string good = Zip({{"Data/a.txt", "alpha two\n"}, {"Data/b.txt", "bravo two\n"}});
  // 16 MiB of zeros deflate to about 16 KiB: stated as 1 KiB, the entry is a zip bomb.
  const std::string bomb =
      Zip({{"Data/a.txt", "alpha two\n"}, {"Data/bomb.bin", std::string(16 << 20, '\0')}});
  struct Case {
    const char* name;
    std::string archive;
    std::function<void(std::string&)> damage;  // of the published bytes
    const char* line;
  };
  // The second entry's sizes, as its headers state them, moved by these many bytes.
  const auto restate = [](int64_t compressed, int64_t uncompressed) {
    return [=](std::string& z) {
      StateSizes(z, 1, static_cast<uint32_t>(StatedCompressed(z, 1) + compressed),
                 static_cast<uint32_t>(StatedUncompressed(z, 1) + uncompressed));
    };
  };
  const Case cases[] = {
      {"inflates to far more than it states", bomb,
       [](std::string& z) { StateSizes(z, 1, StatedCompressed(z, 1), 1024); },
       "The update could not be unpacked: zip entry larger than stated: Data/bomb.bin"},
      {"states more than it inflates to", good, restate(0, 100),
       "The update could not be unpacked: zip entry failed its check: Data/b.txt"},
      {"states less than it inflates to", good, restate(0, -1),
       "The update could not be unpacked: zip entry larger than stated: Data/b.txt"},
      {"states fewer compressed bytes than it holds", good, restate(-4, 0),
       "The update could not be unpacked: damaged zip entry Data/b.txt"},
      {"cut in half", good, [](std::string& z) { z.resize(z.size() / 2); },
       "The update could not be unpacked: not a zip archive (no end record)"},
      {"cut inside its end record", good, [](std::string& z) { z.resize(z.size() - 10); },
       "The update could not be unpacked: not a zip archive (no end record)"},
  };
  for (const Case& c : cases) {
    FreshGame(Installed());
    std::string published = c.archive;
    c.damage(published);
    ServePatch(published);
    ExpectNothingChanged(c.name, LauncherExe(), "--update", {1, c.line});
  }
  // The list's digest is of other bytes: fetched twice, then given up.
  FreshGame(Installed());
  FeedArchive listed = Describe("patch-2.zip", good);
  listed.sha256 = update::Sha256Hex("other bytes");
  ServePatch(good, &listed);
  const size_t asked = server_.RequestsOf("/patch-2.zip").size();
  ExpectNothingChanged("digest of other bytes", LauncherExe(), "--update",
                       {1, "patch-2.zip was damaged on the way: press Retry"});
  EXPECT_EQ(server_.RequestsOf("/patch-2.zip").size() - asked, 2u);
}

// Lists that must not be believed: too large to hold, signed over other bytes, or older than
// one already seen. None of them gets as far as an archive.
TEST_F(AdversarialFeedTest, ListsThatCannotBeTrustedAreRefused) {
  const std::string archive = Zip({{"Data/a.txt", "alpha two\n"}});
  const std::string list = PatchList(Describe("patch-2.zip", archive), 100);
  struct Case {
    const char* name;
    std::vector<Reply> script;  // for latest.json
    std::string signature;      // served as latest.json.sig
    const char* issued_seen;    // G/.updater/issued before the run; null: none
    const char* line;
  };
  const uint64_t past_the_limit = update::Http::kMaxBody + 1 - list.size();
  const Case cases[] = {
      {"more than 256 MiB", {{Fault::kLong, 0, past_the_limit}}, SignHex(TestKey(), list), nullptr,
       "The update list is larger than 256 MiB: not installing"},
      {"never ends", {{Fault::kEndless}}, SignHex(TestKey(), list), nullptr,
       "The update list is larger than 256 MiB: not installing"},
      {"signed over other bytes", {}, SignHex(TestKey(), list + " "), nullptr,
       "the update list's signature is wrong: not installing"},
      {"signature of the right length, all zeros", {}, std::string(128, '0'), nullptr,
       "the update list's signature is wrong: not installing"},
      {"issued before one already seen", {}, SignHex(TestKey(), list), "200\n",
       "The update list is older than one already seen: not installing"},
  };
  for (const Case& c : cases) {
    FreshGame(Installed());
    if (c.issued_seen != nullptr) WriteText(game() + "/.updater/issued", c.issued_seen);
    server_.Put("/patch-2.zip", archive);
    server_.Put("/latest.json", list);
    server_.Put("/latest.json.sig", c.signature + "\n");
    server_.Script("/latest.json", c.script);
    ExpectNothingChanged(c.name, LauncherExe(), "--update", {1, c.line});
    EXPECT_TRUE(server_.RequestsOf("/patch-2.zip").empty()) << c.name;
    if (c.issued_seen != nullptr) {
      EXPECT_EQ(ReadText(game() + "/.updater/issued"), c.issued_seen) << c.name;
    }
  }
}

// Archives larger or smaller than the list states (a server serving some other file), bodies
// that never end, and servers that barely trickle: each is given up within the transfer limits
// (here shortened), with its message.
TEST_F(AdversarialFeedTest, ServersThatLieNeverStopOrBarelySendAreGivenUp) {
  // Large enough that a trickle of 50 bytes a second never finishes it within the attempts.
  const std::string archive =
      Zip({{"Data/a.txt", "alpha two\n"}, {"Data/noise.bin", Noise(16384), 0}});
  const FeedArchive truth = Describe("patch-2.zip", archive);
  FeedArchive shorter = truth, longer = truth;
  shorter.size -= 100;
  longer.size += 100;
  const std::vector<Reply> trickle(6, Reply{Fault::kSlow, 0, 1});
  struct Case {
    const char* name;
    FeedArchive listed;
    std::vector<Reply> list_script, archive_script;
    Answer answer;
  };
  const Case cases[] = {
      {"archive larger than listed", shorter, {}, {},
       {1, "patch-2.zip was damaged on the way: press Retry"}},
      {"archive smaller than listed", longer, {}, {},
       {1, "patch-2.zip was damaged on the way: press Retry"}},
      {"archive that never ends", truth, {}, {{Fault::kEndless}, {Fault::kEndless}},
       {1, "patch-2.zip was damaged on the way: press Retry"}},
      {"archive below the low-speed limit", truth, {}, trickle,
       {1, "The update server stopped answering"}},
      {"list below the low-speed limit", truth, {{Fault::kSlow, 0, 1}}, {},
       {3, "The update server stopped answering", true}},
  };
  for (const Case& c : cases) {
    FreshGame(Installed());
    ServePatch(archive, &c.listed);
    server_.Script("/latest.json", c.list_script);
    server_.Script("/patch-2.zip", c.archive_script);
    ExpectNothingChanged(c.name, ShortLimitsLauncher(), "--update", c.answer);
  }
}

// A repair whose archive holds the broken file in a hostile form, and one whose file list names
// a path beside the game folder (which an archive entry of that name would then overwrite).
TEST_F(AdversarialFeedTest, ARepairFromHostileArchivesIsRefused) {
  const Release installed = Installed();
  std::string index;
  for (const auto& [path, bytes] : installed.files) {
    index += path + "\t" + std::to_string(bytes.size()) + "\t" + update::Sha256Hex(bytes) +
             "\tfull-1.zip\n";
  }
  std::vector<PyEntry> whole;
  for (const auto& [path, bytes] : installed.files) whole.push_back({path, bytes});
  const std::string planted = "planted beside the game\n";
  const std::string beside = outside() + "/victim.txt";
  // Lines a repair must skip: each names the player's file beside the game, listed as damaged.
  const std::string hostile_lines =
      "../outside/victim.txt\t" + std::to_string(planted.size()) + "\t" +
      update::Sha256Hex(planted) + "\tfull-1.zip\n" + beside + "\t" +
      std::to_string(planted.size()) + "\t" + update::Sha256Hex(planted) + "\tfull-1.zip\n";
  const std::string bomb(16 << 20, '\0');
  struct Case {
    const char* name;
    std::vector<PyEntry> archive;
    std::function<void(std::string&)> damage;  // of the published bytes; may be empty
    std::string extra_index;                   // lines after the installed files
    bool break_b;                              // Data/b.txt damaged before the run
    Answer answer;
  };
  const Case cases[] = {
      {"the broken file as a link", {{"Data/b.txt", beside, 0, 0120777}}, nullptr, "", true,
       {1, "The repair could not be unpacked: the archive does not hold Data/b.txt"}},
      {"the broken file inflates past its stated size", {{"Data/b.txt", bomb}},
       [](std::string& z) { StateSizes(z, 0, StatedCompressed(z, 0), 11); }, "", true,
       {1, "The repair could not be unpacked: zip entry larger than stated: Data/b.txt"}},
      {"the archive cut in half", whole, [](std::string& z) { z.resize(z.size() / 2); }, "", true,
       {1, "The repair could not be unpacked: not a zip archive (no end record)"}},
      {"a listed path beside the game",
       {{"../outside/victim.txt", planted}, {beside, planted}}, nullptr, hostile_lines, false,
       {0, "All 4 files are intact", true}},
  };
  for (const Case& c : cases) {
    FreshGame(installed);
    if (c.break_b) WriteText(game() + "/Data/b.txt", "bravo broken\n");
    std::string archive = Zip(c.archive);
    if (c.damage) c.damage(archive);
    const std::string files = index + c.extra_index;
    server_.Put("/full-1.zip", archive);
    server_.Put("/files.txt", files);
    ServeList("{\"latest\": 1, \"full\": {\"base\": 1, \"archives\": [" +
              ArchiveJson(Describe("full-1.zip", archive)) + "]}, \"files_index\": " +
              ArchiveJson(Describe("files.txt", files)) + "}\n");
    ExpectNothingChanged(c.name, LauncherExe(), "--repair", c.answer);
  }
}

// Journals as an interrupted install leaves them, but naming paths beside the game folder, or
// pointing through links where the work area only ever holds folders of its own. Recovery runs
// before every job; each journal is met once by --update and once by --repair, with nothing to
// install or repair, so that anything changed would be the recovery's doing.
TEST_F(AdversarialFeedTest, AJournalPointingOutsideTheGameIsNeverFollowed) {
  const std::vector<Release> releases = ThreeReleases();
  Feed feed;
  std::string error;
  FeedOptions options;
  options.key = &TestKey();
  ASSERT_TRUE(WriteFeed(dir_ / "feed", releases, options, feed, error)) << error;
  for (const auto& entry : fs::directory_iterator(dir_ / "feed")) {
    server_.Put("/" + entry.path().filename().string(), ReadBytes(entry.path().string()));
  }
  const std::string victim = outside() + "/victim.txt";
  const std::string climbing = "R\t../outside/victim.txt\nD\t../outside/victim.txt\n"
                               "N\t../outside\nR\t" + victim + "\nD\t" + victim +
                               "\nR\tData/../../outside/victim.txt\n"
                               "R\t.updater/../../outside/victim.txt\nD\t..\nN\t.\n";
  // Where the backup and the stage of those paths would be, if they were followed.
  const std::vector<std::pair<std::string, std::string>> tempting = {
      {"outside/victim.txt", "planted\n"},
      {"backup" + victim, "planted\n"},
      {"stage" + victim, "planted\n"}};
  struct Case {
    const char* name;
    std::string changes;                                      // the journal after its target
    bool committed;
    std::vector<std::pair<std::string, std::string>> links;  // below .updater -> target
    std::vector<std::pair<std::string, std::string>> files;  // below .updater -> bytes
  };
  const Case cases[] = {
      {"paths beside the game, interrupted", climbing, false, {}, tempting},
      {"paths beside the game, committed", climbing, true, {}, tempting},
      {"the backup is a link beside the game", "R\tvictim.txt\n", false,
       {{"backup", outside()}}, {}},
      {"the stage is a link beside the game", "R\tData/a.txt\n", false,
       {{"stage", outside()}}, {}},
      {"a folder in the backup is a link", "D\tData/victim.txt\n", false,
       {{"backup/Data", outside()}}, {}},
      {"a folder in the stage is a link", "R\tData/b.txt\n", false,
       {{"stage/Data", outside()}}, {}},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--update", "--repair"}) {
      FreshGame(releases[2]);
      const std::string work = game() + "/.updater/";
      WriteText(work + "journal.txt", std::string(update::kJournalHeader) + "\ntarget 3\n" +
                                          c.changes + (c.committed ? "COMMITTED\n" : ""));
      for (const auto& [path, bytes] : c.files) WriteText(work + path, bytes);
      for (const auto& [path, target] : c.links) {
        fs::create_directories(fs::path(work + path).parent_path());
        fs::create_directory_symlink(target, work + path);
      }
      const Answer answer = mode == std::string("--update")
                                ? Answer{0, "Up to date.", true}
                                : Answer{0, "All 4 files are intact", true};
      ExpectNothingChanged(std::string(c.name) + " " + mode, LauncherExe(), mode, answer);
    }
  }
}

}  // namespace
}  // namespace testing_support
