// Updater::Fetch: one archive into the download folder, resumed across attempts and runs, with
// waits that double between attempts, and checked by size and SHA-256 before it is kept. Shared
// by the update and the repair jobs; runs on the updater worker.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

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

// The SHA-256 of a part file kept up as its bytes are written, so that the check after a
// download needs no second read of the file. The bytes a resumed file already holds are hashed
// first; a piece that lands anywhere but at the end (a restart from nothing excepted) spoils
// the digest, and the check then reads the file again.
class PartDigest {
 public:
  // Hashes the bytes already in `part` (none when there is no such file). It reads no more than
  // the file's size: a part that is no regular file (a link to a device, say) may never end.
  explicit PartDigest(const std::string& part) {
    const int64_t size = FileSize(part);
    if (size <= 0) return;
    std::FILE* file = std::fopen(part.c_str(), "rb");
    if (file == nullptr) {
      valid_ = false;
      return;
    }
    std::vector<char> piece(1 << 20);
    while (hashed_ < static_cast<uint64_t>(size)) {
      const size_t want = static_cast<size_t>(
          std::min<uint64_t>(piece.size(), static_cast<uint64_t>(size) - hashed_));
      const size_t got = std::fread(piece.data(), 1, want, file);
      sha_.Update(piece.data(), got);
      hashed_ += got;
      if (got != want) break;  // shorter than it was: Finish sees the sizes differ
    }
    std::fclose(file);
  }

  void Add(uint64_t offset, const char* data, size_t length) {
    if (offset == 0 && hashed_ != 0) {  // the server ignored the range: the file starts over
      sha_ = Sha256();
      hashed_ = 0;
      valid_ = true;
    }
    if (offset != hashed_) valid_ = false;
    if (!valid_) return;
    sha_.Update(data, length);
    hashed_ += length;
  }

  // The digest when it covers exactly the file's `size` bytes, else "". Once.
  std::string Finish(int64_t size) {
    if (!valid_ || size < 0 || static_cast<uint64_t>(size) != hashed_) return "";
    return sha_.HexDigest();
  }

 private:
  Sha256 sha_;
  uint64_t hashed_ = 0;
  bool valid_ = true;
};

}  // namespace

bool Updater::CheckDownload(const std::string& file, const Archive& archive,
                            const std::string& label, const std::string& streamed) {
  if (archive.size != 0 && FileSize(file) != static_cast<int64_t>(archive.size)) return false;
  if (!streamed.empty()) return SameHash(streamed, archive.sha256);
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
  if (progress_) progress_->Download(done);
  Set([&](State& s) {
    s.done = done;
    if (progress_) s.fraction = progress_->Shown();
    s.rate = meter_.Rate();
    s.seconds_left = left;
    ++s.revision;
  });
}

bool Updater::Fetch(const Archive& archive, const std::string& label, uint64_t before,
                    uint64_t whole, std::string& path, Message& error) {
  // A folder that cannot be made (a read-only game folder) is named with the system's reason:
  // the part file in it would only be "missing".
  std::error_code made;
  std::filesystem::create_directories(DownloadDir(), made);
  if (made) {
    error = Http::CannotWriteText(DownloadDir(), made.value());
    return false;
  }
  path = DownloadDir() + "/" + archive.file;
  const std::string part = path + ".part";
  if (FileSize(path) >= 0) {
    if (CheckDownload(path, archive, label)) return true;
    RemoveFile(path);
  }
  error = Message();
  int damaged = 0;
  for (int attempt = 1; attempt <= config_.retries + 1; ++attempt) {
    if (cancel_) {
      error = Message::Verbatim(Http::kCancelledText);
      return false;
    }
    if (attempt >= 2) WaitBeforeAttempt(attempt);
    Set([&](State& s) {
      s.status = FormatText(Lang::TFmt("launcher.Updater.downloading", "Downloading %s"), label);
      s.item = archive.file;
    });
    const int64_t had = FileSize(part);
    PartDigest digest(part);
    Message failure;
    Http::Failure kind = Http::Failure::kNone;
    const bool fetched = Http::Download(
        ArchiveUrl(archive), part, failure, &cancel_,
        [&](uint64_t in_file) { ReportDownload(before, whole, archive.size, in_file); },
        config_.ca_file, archive.size, &kind, config_.max_rate,
        [&](uint64_t offset, const char* data, size_t length) { digest.Add(offset, data, length); });
    const bool cut_off = !fetched && kind == Http::Failure::kTooLarge;
    if (!fetched && !cut_off) {
      error = failure;
      if (Final(kind) || cancel_) return false;
      continue;
    }
    const bool wrong_size = NotTheListedSize(archive.size, cut_off, had, FileSize(part));
    if (!wrong_size && CheckDownload(part, archive, label, digest.Finish(FileSize(part)))) {
      if (const int failed = RenamePath(part, path)) {
        error = Message::TFmt("launcher.Updater.cannot_keep_the_download",
                              "Cannot keep the download: %s", std::string(std::strerror(failed)));
        return false;
      }
      return true;
    }
    if (!wrong_size && archive.size != 0 && FileSize(part) != static_cast<int64_t>(archive.size)) {
      error = Message::Get("launcher.Updater.download_interrupted", "Download interrupted");
      continue;  // the part stays: the next attempt resumes it
    }
    RemoveFile(part);
    error = Message::TFmt("launcher.Updater.was_damaged_on_the_way",
                          "%s was damaged on the way: press Retry", archive.file);
    if (++damaged == 2) return false;
  }
  if (error.empty()) error = Message::Get("launcher.Updater.download_failed_2", "Download failed");
  return false;
}

}  // namespace update
