// The check job: is there an update, and what would it download? Runs on the updater worker,
// started by Updater::Check; its outcome is the published State.
#include "lang/lang.h"
#include "launcher/update/http.h"
#include "launcher/update/install/installed_version.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/updater.h"

namespace update {
namespace {

// Failures that mean the server could not be reached or used: the game still plays.
bool MeansOffline(Http::Failure kind) {
  switch (kind) {
    case Http::Failure::kUnreachable:
    case Http::Failure::kStalled:
    case Http::Failure::kNotFound:
    case Http::Failure::kHttpStatus: return true;
    default: return false;
  }
}

// Up to three notes of installed versions, newest first.
std::vector<std::pair<int32_t, std::string>> InstalledNotes(const Manifest& manifest,
                                                            int32_t installed) {
  std::vector<std::pair<int32_t, std::string>> notes;
  for (auto it = manifest.patches.rbegin(); it != manifest.patches.rend() && notes.size() < 3;
       ++it) {
    if (it->version <= installed && !it->note.empty()) notes.emplace_back(it->version, it->note);
  }
  return notes;
}

}  // namespace

void Updater::DoCheck() {
  const std::string recovered = Recover(config_.root);
  const int32_t installed = ReadInstalledVersion(config_.root);
  Set([&](State& s) {
    s = State();
    s.phase = Phase::Checking;
    s.installed = installed;
    s.status = Lang::Get("launcher.Updater.checking_for_updates", "Checking for updates");
    s.outcome = recovered;
  });
  Message error;
  if (!Http::Available(error)) {
    Fail(Message::TFmt("launcher.Updater.cannot_check_for_updates", "Cannot check for updates: %s",
                       error),
         true);
    return;
  }
  Manifest manifest;
  Http::Failure kind = Http::Failure::kNone;
  if (!FetchManifest(manifest, error, &kind)) {
    Fail(error, MeansOffline(kind));
    return;
  }
  manifest_ = manifest;
  Plan plan;
  std::string why;  // the plan's own words, said as they were
  if (!MakePlan(manifest, installed, config_.platform, plan, why)) {
    Set([&](State& s) { s.latest = manifest.latest; });
    Fail(Message::Verbatim(why), false);
    return;
  }
  PublishCheck(manifest, installed, plan);
  // Up to date, and recovery above finished any install in progress: whatever downloads are
  // left (a run killed between its commit and its clean-up) can never be used.
  if (Get().phase == Phase::UpToDate) RemovePath(DownloadDir());
}

void Updater::PublishCheck(const Manifest& manifest, int32_t installed, const Plan& plan) {
  Set([&](State& s) {
    s.latest = std::max(manifest.latest, installed);
    s.labels = manifest.Labels();
    s.can_repair = !manifest.files_index.file.empty();
    s.status.clear();
    s.download_bytes = s.total = plan.bytes;
    s.full_install = plan.full;
    if (!plan.archives.empty() || !plan.versions.empty() || plan.full) {
      s.phase = Phase::UpdateAvailable;
      s.notes = plan.notes;
    } else {
      s.phase = Phase::UpToDate;
      s.notes = InstalledNotes(manifest, installed);
    }
  });
}

}  // namespace update
