// The update job: brings the installed game to the list's latest version. Downloads every
// archive of the plan (Fetch), stages them into the work folder and commits them under the
// install transaction's journal, so that a failure or a stop before the commit leaves the game
// as it was. Runs on the updater worker, started by Updater::Update.
#include <algorithm>
#include <filesystem>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/update/format.h"
#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/transaction.h"
#include "launcher/update/install/work_dir.h"
#include "launcher/update/update_progress.h"
#include "launcher/update/updater.h"
#include "launcher/update/zip/zip_reader.h"

namespace update {
// Files and unpacked bytes per downloaded archive, and in all.
struct StagingWork {
  std::vector<uint64_t> files, bytes;
  uint64_t all_files = 0, all_bytes = 0;
};

namespace {

// An archive that cannot be opened counts nothing here; its stage then says what is wrong.
StagingWork CountWork(const std::vector<std::string>& paths) {
  StagingWork work;
  for (const std::string& path : paths) {
    uint64_t files = 0, bytes = 0;
    ZipReader reader;
    std::string ignored;
    if (reader.Open(path, ignored)) {
      for (const ZipEntry& entry : reader.entries()) {
        if (entry.name.empty() || entry.name.back() == '/' || entry.name.rfind(".update/", 0) == 0) {
          continue;
        }
        ++files;
        bytes += entry.uncompressed_size;
      }
    }
    work.files.push_back(files);
    work.bytes.push_back(bytes);
    work.all_files += files;
    work.all_bytes += bytes;
  }
  return work;
}

// part x staged / of, without overflowing for large archives.
uint64_t Scaled(uint64_t part, uint64_t staged, uint64_t of) {
  return static_cast<uint64_t>(static_cast<long double>(part) * staged / of);
}

Message NotEnoughSpace(uint64_t need) {
  return Message::TFmt("launcher.Updater.not_enough_disk_space_the",
                       "Not enough disk space: the update needs about %s free", FormatBytes(need));
}

std::string PartLabel(size_t k, size_t n) {
  if (n == 1) return Lang::Get("launcher.Updater.the_update", "the update");
  return FormatText(Lang::TFmt("launcher.Updater.part_of", "part %s of %s"), std::to_string(k),
                    std::to_string(n));
}

}  // namespace

void Updater::DoUpdate() {
  Plan plan;
  if (!PrepareUpdate(plan)) return;
  std::vector<std::string> paths;
  if (!DownloadPlan(plan, paths)) return;
  StageAndCommit(plan, paths);
}

// Recovery, the list, the plan and the disk space. False when the job has ended.
bool Updater::PrepareUpdate(Plan& plan) {
  Recover(config_.root);  // its note is the check's to show
  const int32_t installed = ReadInstalledVersion(config_.root);
  Set([&](State& s) {
    s.phase = Phase::Checking;
    s.installed = installed;
    s.status = Lang::Get("launcher.Updater.checking_for_updates", "Checking for updates");
    s.error.clear();
    s.failure = Message();
    s.outcome.clear();
    s.just_updated = false;  // set again only when this job installs a version
    s.done = 0;
  });
  Manifest manifest;
  Message error;
  if (!FetchManifest(manifest, error)) {
    Fail(error, false);
    return false;
  }
  manifest_ = manifest;
  std::string why;  // the plan's own words, said as they were
  if (!MakePlan(manifest, installed, config_.platform, plan, why)) {
    Fail(Message::Verbatim(why), false);
    return false;
  }
  if (plan.archives.empty() && plan.versions.empty() && !plan.full) {
    Set([&](State& s) {
      s.phase = Phase::UpToDate;
      s.latest = installed;
    });
    return false;
  }
  // The archives, what they unpack to (guessed as their size until they are here) and the
  // backup of the files they replace.
  uint64_t need = 0;
  if (!RoomFor({plan.bytes, plan.bytes, plan.bytes}, need)) {
    Fail(NotEnoughSpace(need), false);
    return false;
  }
  meter_.Reset();
  progress_clock_ = 0;
  // One fraction for the whole job. What the archives unpack to is known only once they are
  // here: until then it is guessed as their own size, and StageAndCommit spreads the real work
  // over what is left of the bar.
  progress_.emplace();
  progress_->Plan(plan.bytes, 0, plan.bytes, 0);
  Set([&](State& s) {
    s.phase = Phase::Downloading;
    s.latest = manifest.latest;
    s.download_bytes = s.total = plan.bytes;
    s.done = s.files_done = s.files_total = 0;
    s.fraction = 0;
    s.notes = plan.notes;
    s.full_install = plan.full;
    s.can_repair = !manifest.files_index.file.empty();
  });
  return true;
}

// Every archive of the plan into the download folder. False when the job has ended (failed,
// or paused by a stop: the finished and partial downloads stay for the next run).
bool Updater::DownloadPlan(const Plan& plan, std::vector<std::string>& paths) {
  uint64_t fetched = 0;
  for (size_t k = 0; k < plan.archives.size(); ++k) {
    const Archive& archive = plan.archives[k];
    std::string path;
    Message error;
    if (Fetch(archive, PartLabel(k + 1, plan.archives.size()), fetched, plan.bytes, path, error)) {
      paths.push_back(path);
      fetched += archive.size;
      progress_->Download(fetched);
      Set([&](State& s) {
        s.done = fetched;
        s.fraction = progress_->Shown();
      });
      continue;
    }
    if (!cancel_) {
      Fail(error, false);
      return false;
    }
    Set([&](State& s) {
      s.phase = Phase::UpdateAvailable;
      s.status.clear();
      s.outcome = Lang::Get("launcher.Updater.download_paused_update_carries_on",
                            "Download paused: Update carries on where it stopped");
      s.rate = 0;
      s.fraction = -1;
    });
    return false;
  }
  return true;
}

// Stages every downloaded archive and commits them; the job's last steps.
void Updater::StageAndCommit(const Plan& plan, const std::vector<std::string>& paths) {
  const StagingWork work = CountWork(paths);
  // Now that the archives are here, what they unpack to is known: the stage needs that much on
  // top of the downloads, which stay until the commit.
  uint64_t need = 0;
  if (!RoomFor({work.all_bytes}, need)) {
    Fail(NotEnoughSpace(need), false);
    return;
  }
  UpdateProgress& progress = *progress_;
  progress.Replan(work.all_files, work.all_bytes,
                  plan.from == 0 && plan.full ? 64 : work.all_files);
  meter_.Reset();  // now counting files
  const double start = SteadySeconds();
  Set([&](State& s) {
    s.phase = Phase::Installing;
    s.status = Lang::Get("launcher.Updater.installing", "Installing");
    s.rate = 0;
    s.seconds_left = -1;
    s.done = 0;
    s.total = paths.size();
    s.fraction = progress.Shown();
    s.files_done = 0;
    s.files_total = work.all_files;
  });
  Transaction transaction(config_.root);
  if (!StageArchives(transaction, paths, work, progress, start)) return;
  CommitUpdate(transaction, plan, paths.size(), work, progress);
}

bool Updater::StageArchives(Transaction& transaction, const std::vector<std::string>& paths,
                            const StagingWork& work, UpdateProgress& progress, double start) {
  uint64_t earlier_files = 0, earlier_bytes = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    Set([&](State& s) {
      s.item = std::filesystem::path(paths[i]).filename().string();
      s.done = i;
    });
    const auto report = [&](uint64_t staged, uint64_t of) {
      if (ProgressDue(staged == of)) {
        const uint64_t files = earlier_files + std::min(work.files[i], staged);
        const uint64_t bytes =
            earlier_bytes + (of == 0 ? work.bytes[i] : Scaled(work.bytes[i], staged, of));
        ReportStaging(files, bytes, work.all_files, progress, start);
      }
      return !cancel_;
    };
    std::string error;
    const bool staged = transaction.Stage(paths[i], error, report);
    // A small archive can be staged before its progress is ever asked: a stop that came
    // meanwhile still keeps the commit from starting.
    if (!staged || cancel_) {
      transaction.Abandon();
      if (!cancel_) {
        Fail(Message::TFmt("launcher.Updater.the_update_could_not_be",
                           "The update could not be unpacked: %s", error),
             false);
        return false;
      }
      Set([&](State& s) {
        s.phase = Phase::UpdateAvailable;
        s.outcome = Lang::Get("launcher.Updater.update_stopped_before_anything_changed",
                              "Update stopped before anything changed");
        s.fraction = -1;
      });
      return false;
    }
    earlier_files += work.files[i];
    earlier_bytes += work.bytes[i];
  }
  return true;
}

void Updater::ReportStaging(uint64_t files, uint64_t bytes, uint64_t all_files,
                            UpdateProgress& progress, double start) {
  const double now = SteadySeconds();
  meter_.Sample(files, now);
  progress.Unpack(files, bytes);
  const double left =
      now - start > 5 ? meter_.SecondsLeft(files >= all_files ? 0 : all_files - files) : -1;
  Set([&](State& s) {
    s.files_done = files;
    s.status = FormatText(Lang::TFmt("launcher.Updater.installing_of_files",
                                     "Installing %s of %s files"),
                          FormatCount(files), FormatCount(all_files));
    s.fraction = progress.Shown();
    s.rate = 0;
    s.seconds_left = left;
    ++s.revision;
  });
}

void Updater::CommitUpdate(Transaction& transaction, const Plan& plan, size_t archives,
                           const StagingWork& work, UpdateProgress& progress) {
  progress.Unpack(work.all_files, work.all_bytes);
  Set([&](State& s) {
    s.status = Lang::Get("launcher.Updater.finishing_up", "Finishing up\u2026");
    s.item.clear();
    s.done = archives;
    s.files_done = work.all_files;
    s.seconds_left = -1;
    s.fraction = progress.Shown();
  });
  transaction.SetProgress([&](uint64_t done, uint64_t total) {
    progress.Apply(done, total);
    Set([&](State& s) {
      s.fraction = progress.Shown();
      ++s.revision;
    });
  });
  std::string error;
  if (!transaction.Commit(plan.to, error, Transaction::Cleanup::kByCaller)) {
    Fail(Message::TFmt("launcher.Updater.the_update_could_not_be_2",
                       "The update could not be installed, nothing was changed: %s", error),
         false);
    return;
  }
  progress.Finish(1);
  Set([&](State& s) { s.fraction = progress.Shown(); });
  // The update is installed and on the disk: the player hears so first. What is left (the
  // replaced files' backup, the downloads) is only disk space, removed below while the job ends;
  // a process that ends before that leaves it to the next check (Recover, then the downloads of
  // a game found up to date).
  Set([&](State& s) {
    s.phase = Phase::UpToDate;
    s.installed = s.latest = plan.to;
    s.just_updated = true;
    s.status.clear();
    s.item.clear();
    s.outcome = FormatText(
        Lang::TFmt("launcher.Updater.updated_to_version", "Updated to version %s"),
        VersionText(plan.to, s.labels));
    s.done = s.total = 0;
    progress.Done();
    s.fraction = progress.Shown();
  });
  CleanWorkDir(config_.root, JournalEnd::kCommitted);
  RemovePath(DownloadDir());
}

}  // namespace update
