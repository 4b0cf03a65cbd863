// What a power cut can leave on the disk, for proving that a writer loses nothing.
//
// A DiskTrace watches one folder while an operation runs. At each of the operation's disk calls
// (the test's hook calls Point, or Flush just before a flush) it takes a picture of the folder,
// inode by inode, and records what changed since the last picture: entries that appeared,
// went or moved from one folder to another (a rename is one change), and files whose bytes or
// execute bit changed. Changes made without a call the hook sees (a folder made on the way, a
// file written by an extraction worker) are still recorded, at the next call.
//
// CheckCrashStates then cuts the power at every point of the trace. Under a strict model it
// derives the states the disk may hold: a file's bytes (and execute bit) survive only once that
// file is flushed; an entry's appearance, removal or move survives only once its folder (both
// folders, for a move between two) is flushed. What is not yet flushed may survive or vanish,
// each change independently, except that one file's own changes survive in order and the last
// surviving one may be torn (half written).
// A folder's removal never survives while something is still in it. Each state is built in a
// scratch folder and given to the test's check, which runs the recovery and says what is wrong.
//
// Small enough states are enumerated; beyond `exhaustive_limit` combinations at a point, the
// nothing-survived and everything-survived states, each state where one change alone was lost
// or one entry change alone survived (the orderings a writer gets wrong, which random draws
// almost never give), and `samples` more drawn with a fixed seed are checked (a draw no file
// system could hold is replaced by another, up to four times over), and the counts say so. A folder's removal on the disk means it was empty there, so the moves and
// removals out of it count as on the disk too. Single-threaded: the trace is fed from the thread of the
// operation's disk calls (extraction workers make no such calls).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class DiskTrace {
 public:
  // Everything in `root` now is taken as already on the disk.
  explicit DiskTrace(std::string root);

  // A disk call is about to be made: a point where the power may go.
  void Point();
  // A file's or folder's flush is about to be made (a point, then the flush).
  void Flush(const std::string& path);
  // The same, for a file or folder open as `fd` (a writer that flushes what it holds open).
  void Flush(int fd);
  // The operation has ended: the last point.
  void End() { Point(); }

  struct Inode {
    bool folder = false;
    bool exec = false;
    std::string bytes;
    bool operator==(const Inode&) const = default;
  };
  using Key = std::pair<ino_t, std::string>;  // (folder inode, name)
  struct Picture {
    ino_t root = 0;
    std::map<Key, ino_t> entries;
    std::map<ino_t, Inode> inodes;
  };
  struct Change {
    bool data = false;          // a file's bytes or bits (else an entry)
    ino_t inode = 0;
    Inode before, after;        // data (an entry change: whether it names a folder)
    std::optional<Key> from;    // entry: the name it leaves
    std::optional<Key> to;      // entry: the name it takes
  };
  struct Event {
    enum Kind { kChange, kFlush, kPoint } kind = kPoint;
    Change change;   // kChange
    ino_t inode = 0; // kFlush
  };

  using RealId = std::pair<ino_t, int64_t>;  // inode number, birth time in nanoseconds

  const Picture& first() const { return first_; }
  const std::vector<Event>& events() const { return events_; }
  size_t points() const;

 private:
  Picture Take();
  void RecordFlush(RealId real);
  void RecordChanges(const Picture& now);

  std::string root_;
  std::map<RealId, ino_t> alive_;  // real inode -> the trace's own number, as last seen
  ino_t counter_ = 0;
  Picture first_;
  Picture last_;
  std::vector<Event> events_;
};

struct CrashCheck {
  size_t points = 0;
  size_t states = 0;          // distinct states checked
  size_t sampled_points = 0;  // points with too many combinations to enumerate
  size_t impossible = 0;      // combinations skipped: a removed folder still holding entries
  size_t failed = 0;
  std::string first_failure;  // the check's words and the point, for a failure message
};

struct CrashCheckOptions {
  uint64_t exhaustive_limit = 256;
  size_t samples = 32;
  uint32_t seed = 20261214;
  // States already checked, shared by several runs of the same check (a nested cut's many traces
  // reach the same states again); null: each run keeps its own.
  std::set<size_t>* seen = nullptr;
};

// `check` gets a scratch folder holding one state (built fresh for each, in /dev/shm where there
// is one) and returns "" when the state recovers to a whole old or new result, or what is wrong.
CrashCheck CheckCrashStates(const DiskTrace& trace,
                            const std::function<std::string(const std::string&)>& check,
                            const CrashCheckOptions& options = {});

// One line for the test's output: "NAME: P points, S states (K points sampled), F failed".
std::string Describe(const std::string& name, const CrashCheck& result);

}  // namespace testing_support
