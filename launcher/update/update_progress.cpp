/*
 * Lays an update out as a line of work units, download first, then unpack, apply and finish, and
 * maps a position on it to the shown fraction. Each counter call becomes a position through Units
 * and moves the bar through Report. Plan comes first; Replan belongs between download and unpack,
 * because it anchors the new scale where the download ends.
 */
#include "launcher/update/update_progress.h"

#include <algorithm>

namespace update {
namespace {

// A file costs as much as 48 KiB of download, an unpacked byte a quarter of a downloaded one and
// a journal change as much as 2 KiB; finishing takes 1% of the work, at least 8 MiB's worth.
constexpr double kUnitsPerFile = 49152;
constexpr double kUnitsPerUnpackedByte = 0.25;
constexpr double kUnitsPerChange = 2048;
constexpr double kFinishShare = 0.01;
constexpr double kLeastFinishUnits = 8388608;

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// done ÷ total, at most 1; a total of 0 counts as complete.
double Ratio(uint64_t done, uint64_t total) {
  if (total == 0) return 1;
  return std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
}

}  // namespace

void UpdateProgress::Plan(uint64_t download_bytes, uint64_t unpack_files, uint64_t unpack_bytes,
                          uint64_t apply_changes) {
  download_bytes_ = download_bytes;
  unpack_files_ = unpack_files;
  unpack_bytes_ = unpack_bytes;
  apply_changes_ = apply_changes;
  base_fraction_ = 0;
  base_units_ = 0;
  shown_ = 0;
}

void UpdateProgress::Replan(uint64_t unpack_files, uint64_t unpack_bytes, uint64_t apply_changes) {
  // With 100 MiB planned for both download and unpacking, the line is 100 + 25 + 8 = 133 MiB of
  // units, so a finished download shows about 0.75. The new sizes then share the remaining 0.25,
  // and the bar doesn't jump.
  base_fraction_ = shown_;
  base_units_ = Units(Stage::Unpack, 0);
  unpack_files_ = unpack_files;
  unpack_bytes_ = unpack_bytes;
  apply_changes_ = apply_changes;
}

double UpdateProgress::DownloadUnits() const { return static_cast<double>(download_bytes_); }

double UpdateProgress::UnpackUnits() const {
  return static_cast<double>(unpack_files_) * kUnitsPerFile +
         static_cast<double>(unpack_bytes_) * kUnitsPerUnpackedByte;
}

double UpdateProgress::ApplyUnits() const {
  return static_cast<double>(apply_changes_) * kUnitsPerChange;
}

double UpdateProgress::WorkUnits() const { return DownloadUnits() + UnpackUnits() + ApplyUnits(); }

double UpdateProgress::FinishUnits() const {
  // The floor applies below 800 MiB of work. It also keeps the end beyond base_units_, so Report
  // divides by a positive length.
  return std::max(kFinishShare * WorkUnits(), kLeastFinishUnits);
}

double UpdateProgress::Units(Stage stage, double fraction) const {
  const double f = Clamp01(fraction);
  switch (stage) {
    case Stage::Download: return f * DownloadUnits();
    case Stage::Unpack: return DownloadUnits() + f * UnpackUnits();
    case Stage::Apply: return DownloadUnits() + UnpackUnits() + f * ApplyUnits();
    case Stage::Finish: return WorkUnits() + f * FinishUnits();
    default: return WorkUnits() + FinishUnits();
  }
}

void UpdateProgress::Report(double units) {
  const double end = WorkUnits() + FinishUnits();
  double f = 0;
  if (base_units_ < end) {
    // From a base of 0.6, a position halfway through the remaining units gives 0.6 + 0.5 x 0.4 =
    // 0.8. Positions before the base add nothing.
    f = base_fraction_ +
        std::max(units - base_units_, 0.0) * (1 - base_fraction_) / (end - base_units_);
  }
  shown_ = std::max(shown_, std::min(f, 1.0));
}

void UpdateProgress::Download(uint64_t bytes_done) {
  Report(download_bytes_ == 0 ? 0 : Units(Stage::Download, Ratio(bytes_done, download_bytes_)));
}

void UpdateProgress::Unpack(uint64_t files_done, uint64_t bytes_done) {
  const double file_weight = static_cast<double>(unpack_files_) * kUnitsPerFile;
  const double byte_weight = static_cast<double>(unpack_bytes_) * kUnitsPerUnpackedByte;
  const double weight = file_weight + byte_weight;
  // Ten files holding 1 MiB weigh 491520 + 262144, so all bytes with no file counted is about
  // 0.35. A kind with no work has weight 0 and adds nothing.
  const double done = file_weight * Ratio(files_done, unpack_files_) +
                      byte_weight * Ratio(bytes_done, unpack_bytes_);
  Report(Units(Stage::Unpack, weight == 0 ? 1 : Clamp01(done / weight)));
}

void UpdateProgress::Apply(uint64_t changes_done, uint64_t changes_total) {
  // Only the ratio counts, so `changes_total` may differ from the planned number and the stage
  // still fills exactly.
  Report(Units(Stage::Apply, Ratio(changes_done, changes_total)));
}

void UpdateProgress::Finish(double fraction) { Report(Units(Stage::Finish, fraction)); }

}  // namespace update
