// The repair job: checks every installed file against the server's file list and puts back the
// damaged or missing ones from the archives that hold them, without changing the installed
// version. Only what holds the broken files is downloaded (the byte ranges of a large archive,
// ranged_repair.cpp, or a small archive whole) and only the broken files staged. Runs on the
// updater worker, started by Updater::Repair.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/update/feed/file_index.h"
#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/sha256.h"
#include "launcher/update/format.h"
#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/install/work_dir.h"
#include "launcher/update/updater.h"

namespace update {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Whether a file the index says is a program can be started: a game copied through a drive that
// drops modes has every byte right and still cannot start. A bit more than the index gives is
// no damage (a drive mounted with every file executable shows it on every file, the stage too).
bool ExecuteBitKept(mode_t mode, FileIndexEntry::Mode listed) {
  return listed != FileIndexEntry::Mode::kExecutable || (mode & 0111) != 0;
}

// A file of the wrong size or mode is not hashed.
bool Intact(const std::string& path, const FileIndexEntry& entry) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<uint64_t>(info.st_size) != entry.size) return false;
  if (!ExecuteBitKept(info.st_mode, entry.mode)) return false;
  return SameHash(Sha256File(path), entry.sha256);
}

std::string Count(uint64_t n) { return std::to_string(n); }

}  // namespace

void Updater::DoRepair() {
  progress_.reset();
  Manifest manifest;
  if (!StartRepair(manifest)) return;
  std::vector<FileIndexEntry> entries;
  if (!ReadFileList(manifest, entries)) return;
  Broken broken;
  uint64_t count = 0;
  if (!VerifyFiles(entries, broken, count)) return;
  RepairFiles(OfferedArchives(manifest, config_.platform), broken, count);
}

// Recovery, the list, and whether a repair is possible. False when the job has ended.
bool Updater::StartRepair(Manifest& manifest) {
  Recover(config_.root);  // its note is the check's to show
  const int32_t installed = ReadInstalledVersion(config_.root);
  Set([&](State& s) {
    s.phase = Phase::Checking;
    s.status = Lang::Get("launcher.Updater.checking_for_updates", "Checking for updates");
    s.fraction = -1;
    s.repairing = true;
    s.just_updated = false;  // what an earlier update downloaded is no longer this panel's news
    s.error.clear();
    s.failure = Message();
    s.outcome.clear();
  });
  Message error;
  if (!FetchManifest(manifest, error)) {
    Fail(error, false);
    return false;
  }
  manifest_ = manifest;
  if (installed < manifest.latest) {
    Set([](State& s) { s.repairing = false; });
    Fail(Message::Get("launcher.Updater.update_the_game_first_then",
                      "Update the game first, then repair"),
         false);
    return false;
  }
  if (manifest.files_index.file.empty()) {
    Fail(Message::Get("launcher.Updater.this_server_does_not_offer",
                      "This server does not offer repairs"),
         false);
    return false;
  }
  return true;
}

// Downloads the file list and reads its entries. False when the job has ended.
bool Updater::ReadFileList(const Manifest& manifest, std::vector<FileIndexEntry>& entries) {
  meter_.Reset();
  Set([&](State& s) {
    s.phase = Phase::Downloading;
    s.done = 0;
    s.total = manifest.files_index.size;
  });
  std::string path;
  Message error;
  if (!Fetch(manifest.files_index, Lang::Get("launcher.Updater.the_file_list", "the file list"),
             0, manifest.files_index.size, path, error)) {
    Fail(error, false);
    return false;
  }
  std::string ignored;  // the player is told the list is damaged, not how
  if (!ReadFileIndex(ReadWhole(path), OfferedArchives(manifest, config_.platform), entries,
                     ignored)) {
    Fail(Message::Get("launcher.Updater.the_file_list_is_damaged", "The file list is damaged"),
         false);
    return false;
  }
  return true;
}

// Checks every listed file. False when the job has ended (stopped, or nothing is broken).
bool Updater::VerifyFiles(const std::vector<FileIndexEntry>& entries, Broken& broken,
                          uint64_t& count) {
  uint64_t total = 0;
  for (const FileIndexEntry& entry : entries) total += entry.size;
  Set([&](State& s) {
    s.phase = Phase::Verifying;
    s.status = FormatText(Lang::TFmt("launcher.Updater.checking_files", "Checking %s files"),
                          Count(entries.size()));
    s.done = 0;
    s.total = total;
    s.rate = 0;
  });
  meter_.Reset();
  uint64_t verified = 0;
  bool first = true;
  for (const FileIndexEntry& entry : entries) {
    if (cancel_) {
      Set([](State& s) {
        s.phase = Phase::UpToDate;
        s.repairing = false;
        s.outcome = Lang::Get("launcher.Updater.repair_stopped", "Repair stopped");
      });
      return false;
    }
    if (!Intact(config_.root + "/" + entry.path, entry)) {
      broken[entry.archive].push_back(entry);
      ++count;
    }
    verified += entry.size;
    meter_.Sample(verified, SteadySeconds());
    if (!ProgressDue(first)) continue;
    first = false;
    const double left = meter_.SecondsLeft(total - verified);
    Set([&](State& s) {
      s.done = verified;
      s.item = entry.path;
      s.rate = meter_.Rate();
      s.seconds_left = left;
    });
  }
  if (count > 0) return true;
  Set([&](State& s) {
    s.phase = Phase::UpToDate;
    s.repairing = false;
    s.status.clear();
    s.item.clear();
    s.outcome = FormatText(
        Lang::TFmt("launcher.Updater.all_files_are_intact", "All %s files are intact"),
        Count(entries.size()));
  });
  return false;
}

// Whether every staged file is the one the file list describes. An archive that holds other
// bytes under a listed name (a feed out of step with its list) would otherwise be "repaired"
// over and over while the file stays wrong.
bool Updater::StagedAsListed(const std::vector<FileIndexEntry>& files, const std::string& archive,
                             Message& error) const {
  for (const FileIndexEntry& file : files) {
    if (!Intact(StageDir(config_.root) + "/" + file.path, file)) {
      error = Message::TFmt("launcher.Updater.in_does_not_match_the_file",
                            "%s in %s does not match the file list", file.path, archive);
      return false;
    }
  }
  return true;
}

// Fetches what holds the broken files (the ranges of large archives, other archives whole),
// stages only those files, checks them against the file list and commits them.
void Updater::RepairFiles(const std::map<std::string, Archive>& offered, const Broken& broken,
                          uint64_t count) {
  meter_.Reset();
  const auto label_of = [&](size_t k) {
    return FormatText(Lang::TFmt("launcher.Updater.repair_of", "repair %s of %s"), Count(k + 1),
                      Count(broken.size()));
  };
  std::vector<RepairSource> sources;
  // The sparse copies go however the repair ends (the download folder itself goes only after a
  // repair that installed).
  struct RemoveCopies {
    const std::vector<RepairSource>& sources;
    ~RemoveCopies() {
      for (const RepairSource& source : sources) {
        if (!source.copy.empty()) RemovePath(source.copy);
      }
    }
  } remove_copies{sources};
  uint64_t planned = 0, fetched = 0, unpacked = 0;
  for (const auto& [name, files] : broken) {
    RepairSource& source = sources.emplace_back();
    source.archive = &offered.at(name);
    source.files = &files;
    if (!PlanRanges(source, label_of(sources.size() - 1), fetched) && cancel_) {
      Fail(Message::Get("launcher.Updater.repair_stopped", "Repair stopped"), false);
      return;
    }
    fetched += source.fetched;
    planned += source.ranged ? RangeBytes(source.ranges) : source.archive->size;
    for (const FileIndexEntry& file : files) unpacked += file.size;
  }
  // What is still to fetch and the files taken from it must fit beside the game, with room to
  // spare, before it is downloaded.
  uint64_t need = 0;
  if (!RoomFor({planned, unpacked}, need)) {
    Fail(Message::TFmt("launcher.Updater.not_enough_disk_space_the_repair",
                       "Not enough disk space: the repair needs about %s free", FormatBytes(need)),
         false);
    return;
  }
  // The bytes shown are those the repair fetches: the directories read to plan, then the rest.
  uint64_t before = fetched, whole = fetched + planned;
  Set([&](State& s) {
    s.phase = Phase::Downloading;
    s.status = FormatText(Lang::TFmt("launcher.Updater.downloading", "Downloading %s"),
                          label_of(0));
    s.item = sources.front().archive->file;
    s.done = before;
    s.total = whole;
    s.rate = 0;
  });
  Transaction transaction(config_.root);
  for (size_t k = 0; k < sources.size(); ++k) {
    const RepairSource& source = sources[k];
    const std::string label = label_of(k);
    if (source.ranged) {
      const bool repaired = RepairFromRanges(transaction, source, label, before, whole);
      RemovePath(source.copy);
      if (cancel_) {
        FailRepair(transaction, Message());
        return;
      }
      if (repaired) {
        before += RangeBytes(source.ranges);
        continue;
      }
      // The server would not give the ranges, or gave other bytes: the whole archive, whose
      // digest the signed list states, decides.
      whole += source.archive->size;
      Set([&](State& s) { s.total = whole; });
    }
    if (!RepairFromArchive(transaction, source, label, before, whole)) return;
    before += source.archive->size;
  }
  Set([&](State& s) {
    s.phase = Phase::Installing;
    s.status = FormatText(Lang::TFmt("launcher.Updater.replacing_files", "Replacing %s files"),
                          Count(count));
  });
  std::string error;
  if (!transaction.Commit(-1, error)) {
    Fail(Message::TFmt("launcher.Updater.the_repair_could_not_be",
                       "The repair could not be installed, nothing was changed: %s", error),
         false);
    return;
  }
  RemovePath(DownloadDir());  // a download folder left behind is only disk space
  Set([&](State& s) {
    s.phase = Phase::UpToDate;
    s.repairing = false;
    s.status.clear();
    s.item.clear();
    s.done = s.total = 0;
    s.outcome = FormatText(Lang::TFmt("launcher.Updater.repaired", "Repaired %s"), Count(count)) +
                (count == 1 ? Lang::Get("launcher.Updater.file", " file")
                            : Lang::Get("launcher.Updater.files", " files"));
  });
}

}  // namespace update
