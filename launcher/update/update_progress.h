// update::UpdateProgress: one progress fraction for a whole update, which only ever grows,
// from the counters of its four kinds of work (download, unpack, apply, finish). Fixed weights
// turn files, bytes and journal changes into one unit. A plain value owned by the updater and
// fed from its worker; the window reads the fraction through the published state.
#pragma once

#include <cstdint>

namespace update {

class UpdateProgress {
 public:
  enum class Stage { Download = 0, Unpack = 1, Apply = 2, Finish = 3, Done = 4 };

  // The sizes of the work: bytes to download, files and bytes to unpack, changes to apply.
  // Starts the bar again from 0.
  void Plan(uint64_t download_bytes, uint64_t unpack_files, uint64_t unpack_bytes,
            uint64_t apply_changes);
  // Replaces the unpack and apply sizes once they are known; the bar keeps its place and the
  // work from the start of unpacking on is spread over the rest of it.
  void Replan(uint64_t unpack_files, uint64_t unpack_bytes, uint64_t apply_changes);

  // The unit position of a point `fraction` (clamped to 0..1) of the way through a stage.
  double Units(Stage stage, double fraction) const;
  // Moves the shown fraction to a unit position; never backwards.
  void Report(double units);

  void Download(uint64_t bytes_done);
  void Unpack(uint64_t files_done, uint64_t bytes_done);
  void Apply(uint64_t changes_done, uint64_t changes_total);
  void Finish(double fraction);
  void Done() { shown_ = 1; }

  double Shown() const { return shown_; }  // 0 to 1

 private:
  double DownloadUnits() const;
  double UnpackUnits() const;
  double ApplyUnits() const;
  double WorkUnits() const;
  double FinishUnits() const;

  uint64_t download_bytes_ = 0;  // D
  uint64_t unpack_files_ = 0;    // F
  uint64_t unpack_bytes_ = 0;    // U
  uint64_t apply_changes_ = 0;   // A
  double base_fraction_ = 0;     // the shown fraction at the last (re)plan
  double base_units_ = 0;        // the unit position at the last (re)plan
  double shown_ = 0;
};

}  // namespace update
