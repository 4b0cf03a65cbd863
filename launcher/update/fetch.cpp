// Updater::Fetch: one archive into the download folder, resumed across attempts and runs, with
// waits that double between attempts, and checked by size and SHA-256 before it is kept. Shared
// by the update and the repair jobs; runs on the updater worker.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/update/brace_text.h"
#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/sha256.h"
#include "launcher/update/http.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/updater.h"

namespace update {
namespace {

// A file that cannot go is overwritten by the next attempt.
void RemoveFile(const std::string& path) { (void)RemovePath(path); }

// Failures that another attempt cannot mend: a stop, a missing file, a local disk problem.
bool Final(Http::Failure kind) {
  return kind == Http::Failure::kCancelled || kind == Http::Failure::kNotFound ||
         kind == Http::Failure::kLocalWrite;
}

// Whether a download shows that the server's file is not the one listed: it sent more bytes
// than the list states (`cut_off`, or a file already longer), or it ended a resumed download
// without a byte more while the file is still short (its copy ends there). Retrying either
// cannot help.
bool NotTheListedSize(uint64_t listed, bool cut_off, int64_t before, int64_t after) {
  if (listed == 0) return false;
  const auto size = static_cast<int64_t>(listed);
  return cut_off || after > size || (after < size && after <= before);
}

}  // namespace

bool Updater::CheckDownload(const std::string& file, const Archive& archive,
                            const std::string& label) {
  if (archive.size != 0 && FileSize(file) != static_cast<int64_t>(archive.size)) return false;
  Set([&](State& s) {
    s.status = FormatText(Lang::TFmt("launcher.Updater.checking", "Checking %s"), label);
    s.item = archive.file;
  });
  const uint64_t divisor = archive.size < 2 ? 1 : archive.size;
  const double start = SteadySeconds();
  const std::string digest = Sha256File(file, [&](uint64_t hashed) {
    if (cancel_) return false;
    if (!ProgressDue(false)) return true;
    const std::string percent = std::to_string(hashed * 100 / divisor);
    Set([&](State& s) {
      s.status = FillBraces(Lang::Get("launcher.Updater.checking_2", "Checking {} ({}%)"),
                            {label, percent});
      ++s.revision;
    });
    return true;
  });
  hashing_seconds_ += SteadySeconds() - start;
  return SameHash(digest, archive.sha256);
}

void Updater::WaitBeforeAttempt(int attempt) {
  const int seconds = attempt - 2 >= 5 ? 30 : std::min(1 << (attempt - 2), 30);
  Set([&](State& s) {
    s.status = FormatText(Lang::TFmt("launcher.Updater.connection_lost_trying_again_in",
                                     "Connection lost; trying again in %s s"),
                          std::to_string(seconds));
    s.rate = 0;
  });
  for (int waited = 0; waited < seconds * 1000 && !cancel_; waited += 100) {
    Sleep(100);
  }
}

void Updater::ReportDownload(uint64_t before, uint64_t whole, uint64_t size, uint64_t in_file) {
  meter_.Sample(before + in_file, SteadySeconds() - hashing_seconds_);
  // The moment the archive is complete always goes out, so the bar never stops short.
  if (!ProgressDue(size != 0 && in_file == size)) return;
  const uint64_t done = before + (size != 0 ? std::min(in_file, size) : in_file);
  const double left = meter_.SecondsLeft(done >= whole ? 0 : whole - done);
  Set([&](State& s) {
    s.done = done;
    s.rate = meter_.Rate();
    s.seconds_left = left;
    ++s.revision;
  });
}

bool Updater::Fetch(const Archive& archive, const std::string& label, uint64_t before,
                    uint64_t whole, std::string& path, std::string& error) {
  std::error_code ignored;  // a folder that cannot be made shows as "Cannot write" below
  std::filesystem::create_directories(DownloadDir(), ignored);
  path = DownloadDir() + "/" + archive.file;
  const std::string part = path + ".part";
  if (FileSize(path) >= 0) {
    if (CheckDownload(path, archive, label)) return true;
    RemoveFile(path);
  }
  error.clear();
  int damaged = 0;
  for (int attempt = 1; attempt <= config_.retries + 1; ++attempt) {
    if (cancel_) {
      error = Http::kCancelledText;
      return false;
    }
    if (attempt >= 2) WaitBeforeAttempt(attempt);
    Set([&](State& s) {
      s.status = FormatText(Lang::TFmt("launcher.Updater.downloading", "Downloading %s"), label);
      s.item = archive.file;
    });
    const int64_t had = FileSize(part);
    std::string failure;
    Http::Failure kind = Http::Failure::kNone;
    const bool fetched = Http::Download(
        ArchiveUrl(archive), part, failure, &cancel_,
        [&](uint64_t in_file) { ReportDownload(before, whole, archive.size, in_file); },
        config_.ca_file, archive.size, &kind, config_.max_rate);
    const bool cut_off = !fetched && kind == Http::Failure::kTooLarge;
    if (!fetched && !cut_off) {
      error = failure;
      if (Final(kind) || cancel_) return false;
      continue;
    }
    const bool wrong_size = NotTheListedSize(archive.size, cut_off, had, FileSize(part));
    if (!wrong_size && CheckDownload(part, archive, label)) {
      if (const int failed = RenamePath(part, path)) {
        error = FormatText(Lang::TFmt("launcher.Updater.cannot_keep_the_download",
                                      "Cannot keep the download: %s"),
                           std::strerror(failed));
        return false;
      }
      return true;
    }
    if (!wrong_size && archive.size != 0 && FileSize(part) != static_cast<int64_t>(archive.size)) {
      error = Lang::Get("launcher.Updater.download_interrupted", "Download interrupted");
      continue;  // the part stays: the next attempt resumes it
    }
    RemoveFile(part);
    error = FormatText(Lang::TFmt("launcher.Updater.was_damaged_on_the_way",
                                  "%s was damaged on the way: press Retry"),
                       archive.file);
    if (++damaged == 2) return false;
  }
  if (error.empty()) error = Lang::Get("launcher.Updater.download_failed_2", "Download failed");
  return false;
}

}  // namespace update
