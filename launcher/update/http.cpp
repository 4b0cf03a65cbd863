#include "launcher/update/http.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "launcher/platform/curl_library.h"
#include "launcher/update/install/system_calls.h"

namespace update::Http {
namespace {

constexpr char kUserAgent[] = "UmbravelLauncher/1";

// libcurl's calls, taken from the library when the service first needs the network. It is not
// linked: loading it and the two dozen libraries it needs would cost every start of the launcher
// about 20 ms before the window's first frame, for a window that may never download.
struct CurlCalls {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
};

// Whether transfers can be made, decided once per process: the library opened (and kept open
// for the life of the process) with all its calls, or the reason it could not be.
struct Binding {
  bool available = false;
  Message reason;
  CurlCalls calls;
};

template <typename Call>
bool Take(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

Binding Open(const char* file) {
  Binding binding;
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  CurlCalls& c = binding.calls;
  const bool complete =
      library != nullptr && Take(library, "curl_global_init", c.global_init) &&
      Take(library, "curl_easy_init", c.easy_init) &&
      Take(library, "curl_easy_setopt", c.easy_setopt) &&
      Take(library, "curl_easy_perform", c.easy_perform) &&
      Take(library, "curl_easy_getinfo", c.easy_getinfo) &&
      Take(library, "curl_easy_cleanup", c.easy_cleanup) &&
      Take(library, "curl_easy_strerror", c.easy_strerror);
  if (!complete) {
    const char* why = dlerror();
    binding.reason = Message::TFmt("launcher.Updater.the_network_library_could_not",
                                   "The network library (libcurl) could not be opened: %s",
                                   why != nullptr ? std::string(why) : std::string(file));
    if (library != nullptr) dlclose(library);
    return binding;
  }
  c.global_init(CURL_GLOBAL_ALL);  // its result is not needed: easy handles report failures
  binding.available = true;
  return binding;
}

const Binding& Bind() {
  static Binding binding;
  static std::once_flag once;
  std::call_once(once, [] { binding = Open(platform::CurlLibraryFile()); });
  return binding;
}

const CurlCalls& Curl() { return Bind().calls; }

// libcurl's progress callback: a non-zero answer makes it abort the transfer.
int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(data);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

void SetCommonOptions(CURL* curl, char* error_buffer, const std::atomic<bool>* cancel,
                      const std::string& ca_file) {
  Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads cannot take signals
  Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, Limits().connect_seconds);
  Curl().easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  Curl().easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  if (!ca_file.empty()) {
    // A publisher's own authority replaces the system's store rather than joining it.
    Curl().easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    Curl().easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
}

Message FailureText(CURLcode code, long status, const char* error_buffer) {
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT) {
    return Message::Get("launcher.Updater.cannot_reach_the_update_server",
                        "Cannot reach the update server");
  }
  if (code == CURLE_HTTP_RETURNED_ERROR && status == 404) {
    return Message::Get("launcher.Updater.the_update_server_is_missing",
                        "The update server is missing a file (HTTP 404)");
  }
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return Message::TFmt("launcher.Updater.the_update_server_answered_http",
                         "The update server answered HTTP %s", std::to_string(status));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return Message::Get("launcher.Updater.the_update_server_stopped_answering",
                        "The update server stopped answering");
  }
  // libcurl's own words follow, untranslated.
  return Message::TFmt("launcher.Updater.download_failed", "Download failed: %s",
                       std::string(error_buffer[0] != '\0' ? error_buffer
                                                           : Curl().easy_strerror(code)));
}

Failure KindOf(CURLcode code, long status) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return Failure::kUnreachable;
    case CURLE_HTTP_RETURNED_ERROR: return status == 404 ? Failure::kNotFound : Failure::kHttpStatus;
    case CURLE_OPERATION_TIMEDOUT: return Failure::kStalled;
    default: return Failure::kOther;
  }
}

void Tell(Failure* kind, Failure value) {
  if (kind != nullptr) *kind = value;
}

}  // namespace

Message CannotWriteText(const std::string& path, int error_number) {
  return Message::Join(Message::TFmt("launcher.Updater.cannot_write", "Cannot write %s", path),
                       " (" + std::string(std::strerror(error_number)) + ")");
}

namespace {

Message NoHandleText() {
  return Message::Get("launcher.Updater.download_failed_no_handle", "Download failed: no handle");
}

// What the write function of a Get needs between chunks.
struct BodySink {
  std::string* body = nullptr;
  bool too_large = false;
};

size_t AppendToBody(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const size_t length = size * count;
  if (sink.body->size() + length > kMaxBody) {
    sink.too_large = true;
    return 0;  // libcurl then aborts with a write error
  }
  sink.body->append(data, length);
  return length;
}

// What a ranged fetch takes as the answer: exactly the asked range of a resource of the listed
// size, said by the answer's Content-Range.
struct RangeCheck {
  std::string expected;       // "bytes FIRST-LAST/WHOLE"
  std::string content_range;  // the answer's header value, "" when it had none
  bool refused = false;       // the answer was anything else
};

// What the write function of a download needs between chunks.
struct DownloadSink {
  CURL* curl = nullptr;
  std::FILE* file = nullptr;
  const std::string* path = nullptr;
  uint64_t total = 0;  // bytes in the file, starting at the resume offset
  bool first = true;
  const Progress* progress = nullptr;
  uint64_t most = 0;  // the size the file must not pass; 0: no limit
  bool too_large = false;
  int write_errno = 0;  // why the file could not be written; 0: it could
  // The player's speed cap: bytes per second, 0 for none. The write function paces the
  // transfer itself (libcurl's own cap lets bursts of half as much again through on loopback).
  uint64_t max_rate = 0;
  uint64_t received = 0;  // bytes of this transfer, for the pace
  double started = 0;     // steady seconds at its first byte
  const std::atomic<bool>* cancel = nullptr;
  const Written* written = nullptr;
  RangeCheck* range = nullptr;  // a ranged fetch: the answer must be that range
};

// Holds the transfer back until its bytes so far fit the cap, in steps short enough for a stop
// to be seen. Not reading makes the server wait: TCP carries the pace back to it.
void Pace(DownloadSink& sink, size_t length) {
  if (sink.max_rate == 0) return;
  if (sink.received == 0) sink.started = SteadySeconds();
  sink.received += length;
  const double due =
      sink.started + static_cast<double>(sink.received) / static_cast<double>(sink.max_rate);
  for (double now = SteadySeconds(); now < due; now = SteadySeconds()) {
    if (sink.cancel != nullptr && sink.cancel->load()) return;
    Sleep(static_cast<int>(std::min(100.0, (due - now) * 1000 + 1)));
  }
}

// A server that ignores the range sends the whole file: the file starts again from nothing.
bool RestartIfWhole(DownloadSink& sink) {
  long status = 0;
  Curl().easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206 || sink.total == 0) return true;
  std::fclose(sink.file);
  sink.file = std::fopen(sink.path->c_str(), "wb");
  sink.total = 0;
  if (sink.file == nullptr) sink.write_errno = errno;
  return sink.file != nullptr;
}

// A ranged fetch writes into the middle of a file: the whole resource, or any other range, must
// not land there.
bool IsTheRange(DownloadSink& sink) {
  long status = 0;
  Curl().easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
  sink.range->refused = status != 206 || sink.range->content_range != sink.range->expected;
  return !sink.range->refused;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<DownloadSink*>(user);
  const size_t length = size * count;
  if (sink.first) {
    sink.first = false;
    if (sink.range != nullptr ? !IsTheRange(sink) : !RestartIfWhole(sink)) return 0;
  }
  if (sink.most != 0 && length > sink.most - std::min(sink.total, sink.most)) {
    sink.too_large = true;
    return 0;
  }
  if (std::fwrite(data, 1, length, sink.file) != length) {
    sink.write_errno = errno != 0 ? errno : EIO;
    return 0;
  }
  if (sink.written != nullptr && *sink.written) (*sink.written)(sink.total, data, length);
  sink.total += length;
  if (*sink.progress) (*sink.progress)(sink.total);
  Pace(sink, length);
  return length;
}

// Keeps the Content-Range of the final answer (a redirect's headers come first and are dropped at
// the next status line).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& check = *static_cast<RangeCheck*>(user);
  const size_t length = size * count;
  const std::string line(data, length);
  constexpr char kName[] = "content-range:";
  constexpr size_t kNameLength = sizeof kName - 1;
  if (line.rfind("HTTP/", 0) == 0) {
    check.content_range.clear();
  } else if (line.size() > kNameLength && strncasecmp(line.c_str(), kName, kNameLength) == 0) {
    const size_t from = line.find_first_not_of(" \t", kNameLength);
    const size_t to = line.find_last_not_of(" \t\r\n");
    check.content_range = from == std::string::npos || to < from
                              ? std::string()
                              : line.substr(from, to - from + 1);
  }
  return length;
}

// The lowest speed a transfer may keep before it counts as stalled: a cap below it must not
// make the transfer look stalled.
long LowestSpeed(uint64_t max_rate) {
  long lowest = Limits().low_speed_bytes;
  if (max_rate > 0 && max_rate / 2 < static_cast<uint64_t>(lowest)) {
    lowest = std::max<long>(1, static_cast<long>(max_rate / 2));
  }
  return lowest;
}

// The transfer's easy handle; false, with the file closed, when libcurl gives none.
bool OpenHandle(DownloadSink& sink, Message& error) {
  sink.curl = Curl().easy_init();
  if (sink.curl != nullptr) return true;
  std::fclose(sink.file);
  error = NoHandleText();
  return false;
}

// Sets up `sink`'s transfer of `url` and runs it; then closes the file. `closed` tells whether
// the file was closed cleanly.
CURLcode Transfer(DownloadSink& sink, const std::string& url, char* error_buffer,
                  const std::atomic<bool>* cancel, const std::string& ca_file,
                  uint64_t max_rate, const std::string& range, long& response, bool& closed) {
  SetCommonOptions(sink.curl, error_buffer, cancel, ca_file);
  Curl().easy_setopt(sink.curl, CURLOPT_URL, url.c_str());
  sink.max_rate = max_rate;
  sink.cancel = cancel;
  Curl().easy_setopt(sink.curl, CURLOPT_LOW_SPEED_LIMIT, LowestSpeed(max_rate));
  Curl().easy_setopt(sink.curl, CURLOPT_LOW_SPEED_TIME, Limits().low_speed_seconds);
  if (!range.empty()) Curl().easy_setopt(sink.curl, CURLOPT_RANGE, range.c_str());
  if (sink.range != nullptr) {
    Curl().easy_setopt(sink.curl, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(sink.curl, CURLOPT_HEADERDATA, sink.range);
  }
  Curl().easy_setopt(sink.curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  Curl().easy_setopt(sink.curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = Curl().easy_perform(sink.curl);
  Curl().easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &response);
  Curl().easy_cleanup(sink.curl);
  // A reopen that failed in the write function leaves no file to close.
  closed = sink.file == nullptr || std::fclose(sink.file) == 0;
  if (!closed && sink.write_errno == 0) sink.write_errno = errno;
  return code;
}

// What ended a failed transfer, and its text. A disk that refuses the bytes is no network
// fault: no attempt can mend it.
void Explain(CURLcode code, long response, const DownloadSink& sink, const std::string& path,
             const char* error_buffer, const std::atomic<bool>* cancel, Failure* kind,
             Message& error) {
  const Failure failure = cancel != nullptr && cancel->load()         ? Failure::kCancelled
                          : sink.too_large                            ? Failure::kTooLarge
                          : sink.write_errno != 0                     ? Failure::kLocalWrite
                          : sink.range != nullptr && sink.range->refused ? Failure::kRangeRefused
                                                                      : KindOf(code, response);
  Tell(kind, failure);
  error = failure == Failure::kCancelled      ? Message::Verbatim(kCancelledText)
          : failure == Failure::kTooLarge     ? Message::Verbatim(kTooLargeText)
          : failure == Failure::kRangeRefused ? Message::Verbatim(kRangeRefusedText)
          : failure == Failure::kLocalWrite   ? CannotWriteText(path, sink.write_errno)
                                              : FailureText(code, response, error_buffer);
}

uint64_t ExistingSize(const std::string& path) {
  const int64_t size = FileSize(path);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

TransferLimits& CurrentLimits() {
  static TransferLimits limits;
  return limits;
}

}  // namespace

bool TryOpenLibrary(const char* file, Message& reason) {
  const Binding binding = Open(file);
  reason = binding.reason;
  return binding.available;
}

bool Available(Message& reason) {
  const Binding& binding = Bind();
  reason = binding.reason;
  return binding.available;
}

bool Get(const std::string& url, std::string& body, Message& error,
         const std::atomic<bool>* cancel, int64_t seconds, int64_t* status,
         const std::string& ca_file, Failure* kind) {
  body.clear();
  Tell(kind, Failure::kOther);
  if (!Available(error)) return false;
  CURL* curl = Curl().easy_init();
  if (curl == nullptr) {
    error = NoHandleText();
    return false;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  SetCommonOptions(curl, error_buffer, cancel, ca_file);
  Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(seconds));
  BodySink sink{&body};
  Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToBody);
  Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = Curl().easy_perform(curl);
  long response = 0;
  Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  Curl().easy_cleanup(curl);
  if (status != nullptr) *status = response;
  if (code == CURLE_OK) {
    Tell(kind, Failure::kNone);
    return true;
  }
  const Failure failure = cancel != nullptr && cancel->load() ? Failure::kCancelled
                          : sink.too_large                    ? Failure::kTooLarge
                                                              : KindOf(code, response);
  Tell(kind, failure);
  error = failure == Failure::kCancelled  ? Message::Verbatim(kCancelledText)
          : failure == Failure::kTooLarge ? Message::Verbatim(kTooLargeText)
                                          : FailureText(code, response, error_buffer);
  return false;
}

bool Download(const std::string& url, const std::string& path, Message& error,
              const std::atomic<bool>* cancel, const Progress& progress,
              const std::string& ca_file, uint64_t most, Failure* kind, uint64_t max_rate,
              const Written& written) {
  Tell(kind, Failure::kOther);
  if (!Available(error)) return false;
  const uint64_t offset = ExistingSize(path);
  DownloadSink sink{nullptr, std::fopen(path.c_str(), offset > 0 ? "ab" : "wb"), &path, offset,
                    true, &progress, most};
  if (sink.file == nullptr) {
    Tell(kind, Failure::kLocalWrite);
    error = CannotWriteText(path, errno);
    return false;
  }
  if (!OpenHandle(sink, error)) return false;
  sink.written = &written;
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (progress) progress(offset);  // a resumed download shows its progress at once
  long response = 0;
  bool closed = false;
  const CURLcode code =
      Transfer(sink, url, error_buffer, cancel, ca_file, max_rate,
               offset > 0 ? std::to_string(offset) + "-" : std::string(), response, closed);
  if ((code == CURLE_HTTP_RETURNED_ERROR && response == 416 && offset > 0) ||
      (code == CURLE_OK && closed)) {
    Tell(kind, Failure::kNone);
    return true;
  }
  Explain(code, response, sink, path, error_buffer, cancel, kind, error);
  return false;
}

bool FetchRange(const std::string& url, const std::string& path, uint64_t first, uint64_t length,
                uint64_t whole, Message& error, const std::atomic<bool>* cancel,
                const Progress& progress, const std::string& ca_file, Failure* kind,
                uint64_t max_rate) {
  Tell(kind, Failure::kOther);
  if (!Available(error)) return false;
  const std::string last = std::to_string(first + length - 1);
  RangeCheck check;
  check.expected = "bytes " + std::to_string(first) + "-" + last + "/" + std::to_string(whole);
  DownloadSink sink{nullptr, std::fopen(path.c_str(), "r+b"), &path, 0, true, &progress, length};
  if (sink.file == nullptr || fseeko(sink.file, static_cast<off_t>(first), SEEK_SET) != 0) {
    const int failed = errno;
    if (sink.file != nullptr) std::fclose(sink.file);
    Tell(kind, Failure::kLocalWrite);
    error = CannotWriteText(path, failed);
    return false;
  }
  if (!OpenHandle(sink, error)) return false;
  sink.range = &check;
  char error_buffer[CURL_ERROR_SIZE] = {};
  long response = 0;
  bool closed = false;
  const CURLcode code = Transfer(sink, url, error_buffer, cancel, ca_file, max_rate,
                                 std::to_string(first) + "-" + last, response, closed);
  // An answer that ends before the range does is no answer to it.
  if (code == CURLE_OK && closed && sink.total != length) check.refused = true;
  if (code == CURLE_OK && closed && !check.refused) {
    Tell(kind, Failure::kNone);
    return true;
  }
  Explain(code, response, sink, path, error_buffer, cancel, kind, error);
  return false;
}

const TransferLimits& Limits() { return CurrentLimits(); }

void SetLimitsForTests(const TransferLimits& limits) { CurrentLimits() = limits; }

}  // namespace update::Http
