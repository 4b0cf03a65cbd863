// update::Updater: the update service. One object, made from an update::Config and owned by the
// window or the console run, that runs one job at a time (check, update or repair) on a worker
// thread of its own and publishes what it does in a State record.
//
// Threads. The owner's thread (the window's main thread, or the console's) calls Check, Update,
// Repair and Cancel, which return at once, and reads Get, a copy of the State taken under the
// state lock. The worker runs DoCheck (check_job.cpp), DoUpdate (update_job.cpp) or DoRepair
// (repair_job.cpp), changing the State only through Set and Fail; after every change, and once
// more when a job has ended, it calls on_change on the worker, outside the lock. The owner never
// calls into a running job: it asks it to stop (Cancel) and waits for it (the destructor, or
// RunAndWait). Downloads go through Fetch (fetch.cpp) and update::Http.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/update/config.h"
#include "launcher/update/feed/manifest.h"
#include "launcher/update/feed/plan.h"
#include "launcher/update/message.h"
#include "launcher/update/rate_meter.h"
#include "launcher/update/update_progress.h"
#include "launcher/update/zip/entry_ranges.h"

namespace update {

namespace Http {
enum class Failure;  // http.h
}

class Transaction;
struct FileIndexEntry;
struct StagingWork;  // what an update's staging will do (update_job.cpp)

class Updater {
 public:
  enum class Phase : int32_t {
    Idle = 0,             // no game folder: nothing can be done and no job starts
    Checking = 1,         // reading the update list; the first phase of every job
    UpToDate = 2,         // also after an update or repair, and after a stopped check of files
    UpdateAvailable = 3,  // also after an update was paused or stopped
    Downloading = 4,      // archives or the file list
    Installing = 5,       // staging, then committing
    Verifying = 6,        // a repair checks the installed files
    Failed = 7,           // the last job failed; error says why
    Offline = 8,          // the server could not be reached or used; the game still plays
  };

  // What readers see: a plain copy, never the live record.
  struct State {
    Phase phase = Phase::Idle;
    int32_t installed = 0;  // 0: nothing installed
    int32_t latest = 0;
    // The plan's notes while an update is available, else up to three of the newest installed.
    std::vector<std::pair<int32_t, std::string>> notes;
    std::map<int32_t, std::string> labels;  // show versions with update::VersionText
    std::string status;                     // one line on the current activity
    std::string item;                       // the archive, file list or file in hand
    uint64_t done = 0;   // bytes while downloading or verifying, archives while installing
    uint64_t total = 0;  // what done runs to
    double rate = 0;     // done per second; 0 when not measured
    double seconds_left = -1;  // -1: unknown
    uint64_t download_bytes = 0;  // what the pending update downloads
    std::string outcome;          // result line of the last job
    std::string error;            // message of the last failure, as said when it failed
    Message failure;              // the same, to be said again in the language of the moment
    bool can_repair = false;      // the list offers a file list
    bool just_updated = false;    // the last job installed an update
    bool repairing = false;       // a repair job is running
    bool full_install = false;    // the pending plan begins with a full install
    double fraction = -1;  // an update's overall progress 0..1, never lower than before while
                           // it runs; -1: show done / total (a repair's steps)
    uint64_t files_done = 0;
    uint64_t files_total = 0;
    uint64_t revision = 0;  // raised with every progress report
  };

  // A starter: &Updater::Check, &Updater::Update or &Updater::Repair.
  using Starter = void (Updater::*)();
  using Show = std::function<void(const State&)>;

  // Reads nothing from the network. Phase Checking with the installed version when the game
  // folder exists, Idle otherwise.
  explicit Updater(Config config);
  // Asks the running job to stop and waits for it.
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Owner's thread. Each starts its job on the worker and returns at once; a request made while
  // a job runs, or in phase Idle, is dropped. A request from the worker itself (from on_change)
  // is refused: in checked builds it stops the process with a message saying to post an event
  // to the owner's thread instead.
  void Check();
  void Update();
  void Repair();
  // Any thread: the running job ends at its next look at the flag (within a transfer's progress
  // tick, a 100 ms step of a wait, a file of a repair's check or an entry of a stage).
  void Cancel() { cancel_ = true; }

  State Get() const;
  bool Busy() const { return busy_; }

  // Owner's thread: starts the job and, while it runs, hands `show` a snapshot every 250 ms,
  // then once more when it has ended. True when it ended UpToDate or UpdateAvailable.
  bool RunAndWait(Starter starter, const Show& show = nullptr);

  // Worker, or while no job runs: an archive's address (its own url, else the list's base_url,
  // else the configured url, then "/" and its file name).
  std::string ArchiveUrl(const Archive& archive) const;
  // Worker, or while no job runs: fetches latest.json (and its signature when a key is
  // configured), checks the signature and the issue stamp, and parses it. `kind` (when not null)
  // receives what ended a failed fetch of the list itself; any other failure is kOther.
  [[nodiscard]] bool FetchManifest(Manifest& manifest, Message& error,
                                   Http::Failure* kind = nullptr);
  // Worker, or while no job runs: downloads one archive into the download folder with retries
  // and checks its size and SHA-256. `before` and `whole` place its bytes in the progress.
  [[nodiscard]] bool Fetch(const Archive& archive, const std::string& label, uint64_t before,
                           uint64_t whole, std::string& path, Message& error);

  const Config& config() const { return config_; }
  // G/.updater/downloads.
  std::string DownloadDir() const;

  // Room an update or a repair keeps free on the disk beyond what it downloads and unpacks.
  static constexpr uint64_t kSpareDiskBytes = 64ull << 20;

  // Called on the worker after every change of the State and when a job ends. Set it before
  // the first job; it must be cheap and thread-safe (posting an event to the window's loop),
  // and must not start a job itself.
  std::function<void()> on_change;

 private:
  void Start(void (Updater::*job)());
  void Set(const std::function<void(State&)>& change);
  // Ends the job Failed (or Offline): the State keeps the message and its text as said now.
  void Fail(const Message& message, bool offline);
  // The publication clock: true when a progress report may go out now (or `always`).
  bool ProgressDue(bool always);
  // The jobs' one free-space rule: what they are about to write (`writes`, summed) and
  // kSpareDiskBytes must be free on the game's disk. `need` is that sum, which the refusal
  // states (at most the largest value, whatever a list claims). True also when the free space
  // cannot be read: that stops nothing.
  [[nodiscard]] bool RoomFor(std::initializer_list<uint64_t> writes, uint64_t& need) const;

  void DoCheck();
  void PublishCheck(const Manifest& manifest, int32_t installed, const Plan& plan);

  void DoUpdate();
  bool PrepareUpdate(Plan& plan);
  bool DownloadPlan(const Plan& plan, std::vector<std::string>& paths);
  void StageAndCommit(const Plan& plan, const std::vector<std::string>& paths);
  bool StageArchives(Transaction& transaction, const std::vector<std::string>& paths,
                     const StagingWork& work, UpdateProgress& progress, double start);
  void ReportStaging(uint64_t files, uint64_t bytes, uint64_t all_files,
                     UpdateProgress& progress, double start);
  void CommitUpdate(Transaction& transaction, const Plan& plan, size_t archives,
                    const StagingWork& work, UpdateProgress& progress);

  using Broken = std::map<std::string, std::vector<FileIndexEntry>>;  // archive -> broken files
  void DoRepair();
  bool StartRepair(Manifest& manifest);
  bool ReadFileList(const Manifest& manifest, std::vector<FileIndexEntry>& entries);
  bool VerifyFiles(const std::vector<FileIndexEntry>& entries, Broken& broken, uint64_t& count);
  bool StagedAsListed(const std::vector<FileIndexEntry>& files, const std::string& archive,
                      Message& error) const;
  void RepairFiles(const std::map<std::string, Archive>& offered, const Broken& broken,
                   uint64_t count);
  // Where a repair takes an archive's broken files from: the byte ranges that hold them, fetched
  // into a sparse copy of the archive (ranged_repair.cpp), or the whole archive (no ranges).
  struct RepairSource {
    const Archive* archive = nullptr;
    const std::vector<FileIndexEntry>* files = nullptr;
    std::string copy;               // the sparse copy, in the download folder
    bool ranged = false;            // from the copy (then `ranges` may be empty: the tail had all)
    std::vector<ByteRange> ranges;  // what is still to fetch into it
    uint64_t fetched = 0;           // bytes fetched to plan them (the tail and the directory)
  };
  // Fetches the archive's tail and directory into a sparse copy and plans the ranges of its
  // broken files; the bytes show in the progress as `label`'s, after `before` bytes fetched to
  // plan earlier archives. False, with the copy removed, when the archive is better fetched
  // whole (small, ranges refused, a directory that disagrees with the file list, or ranges that
  // would be most of it) or the job was stopped.
  bool PlanRanges(RepairSource& source, const std::string& label, uint64_t before);
  // PlanRanges without the cleaning up.
  bool FindRanges(RepairSource& source, const std::string& label, uint64_t before);
  // One range that planning reads (the tail, the rest of the directory), added to
  // source.fetched and shown as the bytes fetched so far.
  bool FetchToPlan(RepairSource& source, const ByteRange& range, uint64_t before,
                   Message& error);
  // Fetches `range` of the source's archive into its copy with the download's retries, resuming
  // after a cut. Its bytes show in the progress from `before` of `whole`.
  bool FetchRangeRetrying(const RepairSource& source, const ByteRange& range,
                          uint64_t before, uint64_t whole, Message& error);
  // Fetches the planned ranges and stages the broken files from the copy, each checked against
  // the file list. False leaves the archive to be fetched whole.
  bool RepairFromRanges(Transaction& transaction, const RepairSource& source,
                        const std::string& label, uint64_t before, uint64_t whole);
  // The whole archive, fetched and staged as an update would. False when the job has ended.
  bool RepairFromArchive(Transaction& transaction, const RepairSource& source,
                         const std::string& label, uint64_t before, uint64_t whole);

  // True when `file` is the listed archive: its size, then its SHA-256; `streamed` is the digest
  // taken as it was written ("" when there is none, and the file is read again to hash it).
  bool CheckDownload(const std::string& file, const Archive& archive, const std::string& label,
                     const std::string& streamed = "");
  void WaitBeforeAttempt(int attempt);
  void ReportDownload(uint64_t before, uint64_t whole, uint64_t size, uint64_t in_file);
  // Ends a repair that cannot go on: the stage is abandoned, and a stop is said as one.
  void FailRepair(Transaction& transaction, const Message& error);

  Config config_;
  mutable std::mutex lock_;  // guards state_ only, never held across network or disk work
  State state_;
  Manifest manifest_;  // the last list fetched successfully; worker only

  std::thread worker_;
  // The running worker's id, written by the worker itself as it starts, so that Start can refuse
  // a call made from it (a std::thread's own id is written by the thread that starts it).
  std::atomic<std::thread::id> worker_id_{};
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
  std::mutex ended_lock_;  // with ended_: wakes RunAndWait when a job ends
  std::condition_variable ended_;

  // Worker only.
  RateMeter meter_;
  // The update job's one fraction, download to finish; none in a repair, whose steps each
  // show their own done / total.
  std::optional<UpdateProgress> progress_;
  double progress_clock_ = 0;  // steady seconds of the last published progress
  double hashing_seconds_ = 0;  // left out of the download speed's clock
};

}  // namespace update
