#include "lang/settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "lang/language.h"
#include "launcher/platform/durable.h"

namespace Lang {
namespace {

// Links followed before giving up, as the system's own SYMLOOP_MAX.
constexpr int kMostLinks = 40;

std::string EnvIfSet(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Lines split at line feeds, one carriage return dropped from each; none for a missing file.
// `complete` turns false when the file is there but could not be read to its end.
std::vector<std::string> ReadLines(const std::string& path, bool* complete = nullptr) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  std::error_code ec;
  if (complete) *complete = !in.bad() && (in.is_open() || !std::filesystem::exists(path, ec));
  return lines;
}

// True for a "language" line, with its value (the text after the first "=") in `value`.
bool LanguageValue(const std::string& line, std::string_view& value) {
  const size_t eq = line.find('=');
  if (line.empty() || line[0] == '#' || eq == std::string::npos) return false;
  std::string_view key(line.data(), eq);
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!key.empty() && space(key.front())) key.remove_prefix(1);
  while (!key.empty() && space(key.back())) key.remove_suffix(1);
  std::string lowered;
  for (char c : key) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered != "language") return false;
  value = std::string_view(line).substr(eq + 1);
  return true;
}

// The durable flush every writer of the launcher uses (on macOS through the drive's own cache
// too), in the shape of a system call.
int Flush(int fd) {
  const int failure = platform::FlushFile(fd);
  if (failure == 0) return 0;
  errno = failure;
  return -1;
}

const SettingsFileCalls kSystemCalls = {Flush, ::rename};
const SettingsFileCalls* g_calls = &kSystemCalls;

const SettingsFileCalls& Calls() { return *g_calls; }

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message + " (" + std::strerror(errno) + ")";
  return false;
}

// The temporary files this process is writing now, by name.
std::mutex g_writing_lock;
std::set<std::string>& Writing() {
  static std::set<std::string> names;
  return names;
}

// A temporary file's name, unique to its writer: no other writer in this process or another one
// uses it at the same time. It counts as being written for the lifetime of this object.
class Temporary {
 public:
  explicit Temporary(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    path_ = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::lock_guard<std::mutex> hold(g_writing_lock);
    Writing().insert(path_);
  }
  ~Temporary() {
    std::lock_guard<std::mutex> hold(g_writing_lock);
    Writing().erase(path_);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The process id in a temporary file's name ("NAME.tmp-PID-N"), or 0 when it is none of ours.
pid_t WriterOf(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  auto digits = [](const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

bool StillWriting(pid_t writer, const std::string& path) {
  if (writer == ::getpid()) {
    std::lock_guard<std::mutex> hold(g_writing_lock);
    return Writing().count(path) != 0;
  }
  return ::kill(writer, 0) == 0 || errno != ESRCH;
}

// A power cut or a crash between writing a temporary file and renaming it leaves the temporary
// behind. Those of writers that no longer run (or of an earlier process that had this one's id)
// go at the next save; a running writer's is left to it. Failures are ignored: a leftover only
// takes space.
void RemoveLeftovers(const std::string& target) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(target).parent_path();
  const std::string base = fs::path(target).filename().string();
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t writer = WriterOf(name, base + ".tmp-");
    if (writer <= 0) continue;
    // Named as Temporary names it, so that this process's own writers are recognised.
    const std::string path = target + name.substr(base.size());
    if (!StillWriting(writer, path)) ::unlink(path.c_str());
  }
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Best effort: makes the rename itself durable. A failure here is not fatal, the file is written.
void SyncFolder(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Calls().flush(fd);
  ::close(fd);
}

// Says what failed, then removes the unfinished temporary file (a failure there changes nothing).
bool Abandon(const std::string& temporary, std::string* error, const std::string& message) {
  const bool failed = Fail(error, message);
  ::unlink(temporary.c_str());
  return failed;
}

// Where a write of `path` lands: the end of its chain of symbolic links (the link itself stays a
// link), or `path` when it is no link. A chain longer than the system's own limit stays as it is
// and fails when opened.
std::string FollowLinks(std::string path) {
  namespace fs = std::filesystem;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
  }
  return path;
}

// A file without any write permission bit was made read-only on purpose: it stays as it is,
// also for a user (root) whom the system would let write it.
bool MayWrite(const std::string& path, const struct stat& status) {
  return (status.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// Rewrites an existing file in place: for a folder where no temporary file can be made. Not
// atomic, but what a plain open would do, and the settings are saved.
bool WriteInPlace(const std::string& path, const std::string& text, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot write " + path);
  const bool written = WriteAll(fd, text) && Calls().flush(fd) == 0;
  const int cause = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = cause;
    return Fail(error, "cannot write " + path);
  }
  return true;
}

}  // namespace

bool ReplaceSettingsFile(const std::string& path, const std::string& text, std::string* error) {
  const std::string target = FollowLinks(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !MayWrite(target, old)) {
    errno = EACCES;
    return Fail(error, "cannot write " + path);
  }
  const Temporary writing(target);
  const std::string& temporary = writing.path();
  // A new file gets 0666 less the umask, from open itself; an old file's bits are kept exactly.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const bool folder_refuses = errno == EACCES || errno == EPERM;
    if (exists && folder_refuses) return WriteInPlace(target, text, error);
    return Fail(error, "cannot create " + temporary);
  }
  if ((exists && ::fchmod(fd, old.st_mode & 07777) != 0) || !WriteAll(fd, text) ||
      Calls().flush(fd) != 0) {
    const bool failed = Abandon(temporary, error, "cannot write " + temporary);
    ::close(fd);
    return failed;
  }
  if (::close(fd) != 0) return Abandon(temporary, error, "cannot write " + temporary);
  if (Calls().rename(temporary.c_str(), target.c_str()) != 0) {
    return Abandon(temporary, error, "cannot replace " + path);
  }
  SyncFolder(target);
  RemoveLeftovers(target);
  return true;
}

void SetSettingsFileCallsForTesting(const SettingsFileCalls* calls) {
  g_calls = calls ? calls : &kSystemCalls;
}

std::string LauncherConfigPath() {
  if (std::string config = EnvIfSet("UMBRAVEL_LAUNCHER_CONFIG"); !config.empty()) return config;
  if (std::string root = EnvIfSet("UMBRAVEL_PACKAGE_ROOT"); !root.empty()) {
    return root + "/launcher.ini";
  }
  std::string home = EnvIfSet("UMBRAVEL_HOME");
  if (home.empty()) {
    const std::string user_home = EnvIfSet("HOME");
    home = (user_home.empty() ? std::string(".") : user_home) + "/umbravel";
  }
  return home + "/launcher.ini";
}

std::string ReadSetting(const std::string& path) {
  std::string_view value;
  for (const std::string& line : ReadLines(path)) {
    if (LanguageValue(line, value)) return Normalize(value);
  }
  return "";
}

bool WriteSetting(const std::string& path, std::string_view code, std::string* error) {
  bool complete = false;
  const std::vector<std::string> lines = ReadLines(path, &complete);
  // Rewriting from a partial read would lose the player's other settings.
  if (!complete) return Fail(error, "cannot read " + path);
  std::string text;
  std::string_view ignored;
  for (const std::string& line : lines) {
    if (!LanguageValue(line, ignored)) text += line + "\n";
  }
  text += "language=" + std::string(code) + "\n";
  std::error_code folder_error;  // ignored: opening the file below reports the real problem
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, folder_error);
  return ReplaceSettingsFile(path, text, error);
}

}  // namespace Lang
