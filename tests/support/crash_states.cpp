#include "tests/support/crash_states.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

// Real inode numbers are reused once a file is gone, even within one step; the trace names each
// file it has seen (its number and its birth time) by a number of its own.
struct Namer {
  std::map<DiskTrace::RealId, ino_t>& alive;  // real -> own, from the previous picture
  std::map<DiskTrace::RealId, ino_t> next_alive;
  ino_t& counter;
  ino_t Name(DiskTrace::RealId real) {
    if (auto found = next_alive.find(real); found != next_alive.end()) return found->second;
    auto old = alive.find(real);
    const ino_t own = old != alive.end() ? old->second : ++counter;
    next_alive[real] = own;
    return own;
  }
};

DiskTrace::RealId IdAt(int folder, const char* path, int flags) {
  struct statx info {};
  if (statx(folder, path, flags, STATX_INO | STATX_BTIME, &info) != 0) return {0, 0};
  const int64_t born = (info.stx_mask & STATX_BTIME)
                           ? info.stx_btime.tv_sec * 1000000000LL + info.stx_btime.tv_nsec
                           : 0;
  return {info.stx_ino, born};
}

DiskTrace::RealId IdOf(const std::string& path) {
  return IdAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

void Walk(const std::string& path, ino_t own, DiskTrace::Picture& picture, Namer& namer) {
  picture.inodes[own].folder = true;
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    struct stat info;
    if (lstat(child.c_str(), &info) != 0) continue;
    const ino_t child_own = namer.Name(IdOf(child));
    picture.entries[{own, name}] = child_own;
    if (S_ISDIR(info.st_mode)) {
      Walk(child, child_own, picture, namer);
    } else {
      DiskTrace::Inode& inode = picture.inodes[child_own];
      inode.exec = (info.st_mode & S_IXUSR) != 0;
      inode.bytes = S_ISLNK(info.st_mode) ? "link:" + std::filesystem::read_symlink(child).string()
                                          : ReadText(child);
    }
  }
  closedir(dir);
}

}  // namespace

DiskTrace::DiskTrace(std::string root) : root_(std::move(root)) {
  first_ = Take();
  last_ = first_;
}

DiskTrace::Picture DiskTrace::Take() {
  Namer namer{alive_, {}, counter_};
  Picture picture;
  struct stat info;
  if (lstat(root_.c_str(), &info) != 0) return picture;
  picture.root = namer.Name(IdOf(root_));
  Walk(root_, picture.root, picture, namer);
  alive_ = std::move(namer.next_alive);
  return picture;
}

void DiskTrace::RecordChanges(const Picture& now) {
  std::vector<Change> unlinks, renames, links;
  std::map<ino_t, Key> left;  // inode -> the name it left
  for (const auto& [key, inode] : last_.entries) {
    auto found = now.entries.find(key);
    if (found == now.entries.end() || found->second != inode) left[inode] = key;
  }
  std::set<Key> came_keys;
  std::set<ino_t> moved;
  for (const auto& [key, inode] : now.entries) {
    auto found = last_.entries.find(key);
    if (found != last_.entries.end() && found->second == inode) continue;
    came_keys.insert(key);
    Change change;
    change.inode = inode;
    change.to = key;
    change.after.folder = now.inodes.at(inode).folder;
    if (auto from = left.find(inode); from != left.end()) {
      change.from = from->second;
      moved.insert(inode);
      renames.push_back(change);
    } else {
      links.push_back(change);
    }
  }
  for (const auto& [inode, key] : left) {
    // A name taken over by another file in the same step is covered by that change.
    if (moved.count(inode) || came_keys.count(key)) continue;
    Change change;
    change.inode = inode;
    change.from = key;
    change.after.folder = last_.inodes.at(inode).folder;
    unlinks.push_back(change);
  }
  auto push = [&](const Change& change) {
    Event event;
    event.kind = Event::kChange;
    event.change = change;
    events_.push_back(event);
  };
  for (const Change& change : unlinks) push(change);
  for (const Change& change : renames) push(change);
  for (const Change& change : links) push(change);
  for (const auto& [inode, after] : now.inodes) {
    if (after.folder) continue;
    auto before = last_.inodes.find(inode);
    const Inode old = before != last_.inodes.end() ? before->second : Inode{};
    if (old == after) continue;
    Change change;
    change.data = true;
    change.inode = inode;
    change.before = old;
    change.after = after;
    push(change);
  }
}

void DiskTrace::Point() {
  Picture now = Take();
  RecordChanges(now);
  last_ = std::move(now);
  Event event;
  event.kind = Event::kPoint;
  events_.push_back(event);
}

void DiskTrace::Flush(const std::string& path) {
  Point();
  RecordFlush(IdOf(path));
}

void DiskTrace::Flush(int fd) {
  Point();
  RecordFlush(IdAt(fd, "", AT_EMPTY_PATH));
}

void DiskTrace::RecordFlush(RealId real) {
  auto found = alive_.find(real);
  if (found == alive_.end()) return;  // outside the traced folder
  Event event;
  event.kind = Event::kFlush;
  event.inode = found->second;
  events_.push_back(event);
}

size_t DiskTrace::points() const {
  size_t count = 0;
  for (const Event& event : events_) count += event.kind == Event::kPoint;
  return count;
}

namespace {

using Inode = DiskTrace::Inode;
using Picture = DiskTrace::Picture;
using Change = DiskTrace::Change;

struct Tracked {
  const Change* change;
  bool from_done;
  bool to_done;
  bool Durable() const { return from_done && to_done; }
};

Inode Torn(const Change& change) {
  const std::string& a = change.before.bytes;
  const std::string& b = change.after.bytes;
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  Inode torn = change.before;
  torn.bytes = b.substr(0, common + (b.size() - common) / 2);
  return torn;
}

bool Tearable(const Change& change) {
  const Inode torn = Torn(change);
  return !(torn == change.before) && !(torn == change.after);
}

// The choices for one file's unflushed changes: how many survive, and whether the next is torn.
struct FileChoices {
  std::vector<size_t> changes;  // indexes into the point's tracked list, in order
  std::vector<std::pair<size_t, bool>> options;
};

void Apply(Picture& picture, const Change& change) {
  if (change.data) {
    picture.inodes[change.inode] = change.after;
    return;
  }
  if (change.from) picture.entries.erase(*change.from);
  if (change.to) picture.entries[*change.to] = change.inode;
  // A file that came with no bytes kept is there, empty; a folder is a folder.
  picture.inodes.try_emplace(change.inode, Inode{change.after.folder, false, ""});
}

void Materialize(const Picture& picture, ino_t folder, const std::string& path, int depth,
                 std::string& canonical) {
  if (depth > 64) return;
  auto it = picture.entries.lower_bound({folder, std::string()});
  for (; it != picture.entries.end() && it->first.first == folder; ++it) {
    const std::string child = path + "/" + it->first.second;
    auto inode = picture.inodes.find(it->second);
    const Inode node = inode != picture.inodes.end() ? inode->second : Inode{};
    canonical += child + (node.folder ? "/" : node.exec ? "*" : "") + "\n";
    if (node.folder) {
      std::filesystem::create_directory(child);
      Materialize(picture, it->second, child, depth + 1, canonical);
      continue;
    }
    canonical += std::to_string(std::hash<std::string>()(node.bytes)) + "\n";
    std::ofstream(child, std::ios::binary) << node.bytes;
    std::filesystem::permissions(child, node.exec ? std::filesystem::perms(0755)
                                                  : std::filesystem::perms(0644));
  }
}

struct PointStates {
  std::vector<Tracked> tracked;  // every change so far, with its durability
  std::vector<size_t> pending_entries;
  std::vector<FileChoices> files;
};

PointStates Pending(const std::vector<Tracked>& tracked) {
  PointStates point{tracked, {}, {}};
  std::map<ino_t, size_t> file_of;
  for (size_t i = 0; i < tracked.size(); ++i) {
    if (tracked[i].Durable()) continue;
    const Change& change = *tracked[i].change;
    if (!change.data) {
      point.pending_entries.push_back(i);
      continue;
    }
    auto [found, fresh] = file_of.try_emplace(change.inode, point.files.size());
    if (fresh) point.files.emplace_back();
    point.files[found->second].changes.push_back(i);
  }
  for (FileChoices& file : point.files) {
    for (size_t k = 0; k <= file.changes.size(); ++k) {
      file.options.push_back({k, false});
      if (k < file.changes.size() && Tearable(*tracked[file.changes[k]].change)) {
        file.options.push_back({k, true});
      }
    }
  }
  return point;
}

// One state: a bit per unflushed entry change, an option per file.
struct Selection {
  std::vector<bool> entries;
  std::vector<size_t> files;
};

// Builds the state into a picture; false when no file system could hold it.
bool Build(const Picture& first, const PointStates& point, const Selection& selection,
           Picture& state) {
  state = first;
  std::vector<char> survives(point.tracked.size(), 1);
  std::map<size_t, Inode> torn;
  for (size_t e = 0; e < point.pending_entries.size(); ++e) {
    survives[point.pending_entries[e]] = selection.entries[e];
  }
  for (size_t f = 0; f < point.files.size(); ++f) {
    const FileChoices& file = point.files[f];
    const auto [kept, tear] = file.options[selection.files[f]];
    for (size_t k = 0; k < file.changes.size(); ++k) survives[file.changes[k]] = k < kept;
    if (tear) torn[file.changes[kept]] = Torn(*point.tracked[file.changes[kept]].change);
  }
  for (size_t i = 0; i < point.tracked.size(); ++i) {
    if (survives[i]) {
      Apply(state, *point.tracked[i].change);
    } else if (auto found = torn.find(i); found != torn.end()) {
      state.inodes[point.tracked[i].change->inode] = found->second;
    }
  }
  // A folder is removed only once it is empty: its removal cannot outlive its files' removals.
  for (size_t i = 0; i < point.tracked.size(); ++i) {
    const Change& change = *point.tracked[i].change;
    if (!survives[i] || change.data || change.to) continue;
    auto inode = state.inodes.find(change.inode);
    if (inode == state.inodes.end() || !inode->second.folder) continue;
    auto child = state.entries.lower_bound({change.inode, std::string()});
    if (child != state.entries.end() && child->first.first == change.inode) return false;
  }
  return true;
}

// Every selection of a point, or, beyond the exhaustive limit, the `fixed` first ones (chosen)
// followed by random draws.
std::vector<Selection> Selections(const PointStates& point, const CrashCheckOptions& options,
                                  std::mt19937& random, bool& sampled, size_t& fixed) {
  std::vector<uint64_t> radix(point.pending_entries.size(), 2);
  for (const FileChoices& file : point.files) radix.push_back(file.options.size());
  uint64_t total = 1;
  for (uint64_t r : radix) total = total > options.exhaustive_limit ? total : total * r;
  const size_t entries = point.pending_entries.size();
  auto from_digits = [&](const std::vector<uint64_t>& digits) {
    Selection selection;
    for (size_t d = 0; d < radix.size(); ++d) {
      if (d < entries) selection.entries.push_back(digits[d] != 0);
      else selection.files.push_back(digits[d]);
    }
    return selection;
  };
  std::vector<Selection> all;
  sampled = total > options.exhaustive_limit;
  if (!sampled) {
    for (uint64_t index = 0; index < total; ++index) {
      std::vector<uint64_t> digits;
      uint64_t rest = index;
      for (uint64_t r : radix) {
        digits.push_back(rest % r);
        rest /= r;
      }
      all.push_back(from_digits(digits));
    }
    return all;
  }
  std::vector<uint64_t> none(radix.size(), 0), every(radix.size(), 0);
  for (size_t d = 0; d < radix.size(); ++d) {
    // The last option of a file is every change kept, none torn.
    every[d] = d < entries ? 1 : point.files[d - entries].options.size() - 1;
  }
  all.push_back(from_digits(none));
  all.push_back(from_digits(every));
  // The orderings a writer most often gets wrong: one change lost while everything else stayed
  // (a later step kept, the earlier one it relied on lost), and one entry change kept alone.
  // Random draws almost never give these when many changes wait.
  for (size_t d = 0; d < radix.size(); ++d) {
    std::vector<uint64_t> but_one = every;
    but_one[d] = 0;
    all.push_back(from_digits(but_one));
    if (d >= entries) continue;
    std::vector<uint64_t> only = none;
    only[d] = 1;
    all.push_back(from_digits(only));
  }
  fixed = all.size();
  // Drawn four times over: a draw no file system could hold is replaced by the next.
  for (size_t s = 0; s < 4 * options.samples; ++s) {
    std::vector<uint64_t> digits;
    for (uint64_t r : radix) digits.push_back(std::uniform_int_distribution<uint64_t>(0, r - 1)(random));
    all.push_back(from_digits(digits));
  }
  return all;
}

}  // namespace

CrashCheck CheckCrashStates(const DiskTrace& trace,
                            const std::function<std::string(const std::string&)>& check,
                            const CrashCheckOptions& options) {
  CrashCheck result;
  // Thousands of small trees are built and thrown away: in memory where the system offers it.
  const TempDir folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
  const std::string scratch = folder / "game";
  std::mt19937 random(options.seed);
  std::set<size_t> own_seen;
  std::set<size_t>& seen = options.seen ? *options.seen : own_seen;
  std::vector<Tracked> tracked;
  size_t point_number = 0;
  for (const DiskTrace::Event& event : trace.events()) {
    switch (event.kind) {
      case DiskTrace::Event::kChange: {
        const Change& change = event.change;
        // A file's bytes wait for its own flush; an entry change for its folder's (each side's).
        tracked.push_back({&change, !change.data && !change.from, !change.data && !change.to});
        break;
      }
      case DiskTrace::Event::kFlush:
        for (Tracked& t : tracked) {
          if (t.change->data) {
            if (t.change->inode == event.inode) t.from_done = t.to_done = true;
            continue;
          }
          if (t.change->from && t.change->from->first == event.inode) t.from_done = true;
          if (t.change->to && t.change->to->first == event.inode) t.to_done = true;
        }
        // A folder's removal on the disk means it was empty there: every move out of it is too,
        // and so on down a removed tree.
        for (bool more = true; more;) {
          more = false;
          for (const Tracked& removal : tracked) {
            const Change& gone = *removal.change;
            if (gone.data || gone.to || !gone.after.folder || !removal.Durable()) continue;
            for (Tracked& t : tracked) {
              if (t.change->data || !t.change->from || t.change->from->first != gone.inode) continue;
              more |= !t.from_done;
              t.from_done = true;
            }
          }
        }
        break;
      case DiskTrace::Event::kPoint: {
        ++point_number;
        ++result.points;
        const PointStates point = Pending(tracked);
        bool sampled = false;
        size_t built = 0, fixed = 0;
        for (const Selection& selection : Selections(point, options, random, sampled, fixed)) {
          if (sampled && built >= fixed && built == fixed + options.samples) break;
          Picture state;
          if (!Build(trace.first(), point, selection, state)) {
            ++result.impossible;
            continue;
          }
          ++built;
          std::error_code ignored;
          std::filesystem::remove_all(scratch, ignored);
          std::filesystem::create_directories(scratch);
          std::string canonical;
          Materialize(state, state.root, scratch, 0, canonical);
          if (!seen.insert(std::hash<std::string>()(canonical)).second) continue;
          ++result.states;
          const std::string wrong = check(scratch);
          if (wrong.empty()) continue;
          if (result.failed++ == 0) {
            result.first_failure = "at point " + std::to_string(point_number) + ": " + wrong;
          }
        }
        result.sampled_points += sampled;
        break;
      }
    }
  }
  return result;
}

std::string Describe(const std::string& name, const CrashCheck& result) {
  return name + ": " + std::to_string(result.points) + " points, " +
         std::to_string(result.states) + " states (" + std::to_string(result.sampled_points) +
         " points sampled, " + std::to_string(result.impossible) + " impossible skipped), " +
         std::to_string(result.failed) + " failed";
}

}  // namespace testing_support
