// update::Http: the update service's only door to the network, three free functions over
// libcurl's easy interface. Every transfer makes its own easy handle and frees it before it
// returns, so nothing is kept between calls. Called from the updater worker (any thread works:
// libcurl is opened and started once per process, thread-safely, on the first call; it is not
// linked, so a start of the launcher that never reaches the network never loads it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "launcher/update/message.h"

namespace update::Http {

// The error text of a transfer stopped through its cancel flag (Failure::kCancelled). Not
// translated.
inline constexpr char kCancelledText[] = "cancelled";

// The error text of a transfer stopped because its body went past its limit (kMaxBody for Get,
// `most` for Download; Failure::kTooLarge). Not translated: callers say what was too large.
inline constexpr char kTooLargeText[] = "too large";

// The error text of a ranged fetch answered with anything but its range
// (Failure::kRangeRefused). Not translated: callers fetch the whole file instead.
inline constexpr char kRangeRefusedText[] = "range refused";

// "Cannot write PATH (the system's reason)": a download's file, or its folder, that cannot be
// written (Failure::kLocalWrite).
Message CannotWriteText(const std::string& path, int error_number);

// What ended a transfer, for callers to decide on (retry, offline, give up); the error text
// beside it is for people and is never searched.
enum class Failure {
  kNone,
  kCancelled,    // the cancel flag was raised
  kNotFound,     // HTTP 404
  kHttpStatus,   // another HTTP error status
  kUnreachable,  // the host could not be resolved or connected to
  kStalled,      // the time limit passed, or the transfer fell below the lowest speed
  kLocalWrite,   // the file could not be opened, written or closed (a full disk, say)
  kTooLarge,     // the body went past its limit
  kDamaged,      // the bytes arrived but are not the listed ones (set by Updater::Fetch)
  kRangeRefused, // a ranged fetch was answered with anything but exactly its range
  kOther,        // anything else libcurl reports
};

// The largest body Get keeps in memory: 256 MiB.
inline constexpr uint64_t kMaxBody = 256ull << 20;

// Receives the bytes in the file so far, on the calling thread, once per received chunk.
using Progress = std::function<void(uint64_t bytes_in_file)>;

// True when transfers can be made; `reason` becomes the reason they cannot ("" when they can):
// the network library could not be opened (said in the player's language, with the system's
// own words).
bool Available(Message& reason);

// Opens libcurl from `file` as the first transfer does, without touching the service's own
// (for tests of the failure's message); false with `reason` when it cannot.
bool TryOpenLibrary(const char* file, Message& reason);

// Fetches `url` into `body` within `seconds`. On failure `error` holds a message for the player
// (translated), kCancelledText, or kTooLargeText for a body over kMaxBody. `status` (when not null)
// receives the HTTP status, also on failure. `ca_file`, when not empty, names the certificate
// authorities to trust instead of the system's. `kind` (when not null) receives what ended it.
[[nodiscard]] bool Get(const std::string& url, std::string& body, Message& error,
                       const std::atomic<bool>* cancel, int64_t seconds, int64_t* status = nullptr,
                       const std::string& ca_file = "", Failure* kind = nullptr);

// Streams `url` into the file at `path`, resuming from the bytes already there. True when the
// file holds the whole resource. A failed or cancelled download keeps what it wrote for the next
// call to resume; a server that ignores the range makes the file start again from nothing.
// `most`, when not 0, is the size the file must not pass: a body that would take it further
// stops the transfer with kTooLargeText (a server that never stops sending fills no disk). A file
// that cannot be written fails with "Cannot write PATH (cause)" and Failure::kLocalWrite.
// `max_rate`, when not 0, caps the transfer at that many bytes per second. `kind` (when not
// null) receives what ended it. `written`, when set, sees every piece as it reaches the file.
// Called with every piece of a download as it is written: `offset` is where in the file it lands
// (0 again when a server that ignored the range made the file start over).
using Written = std::function<void(uint64_t offset, const char* data, size_t length)>;

[[nodiscard]] bool Download(const std::string& url, const std::string& path, Message& error,
                            const std::atomic<bool>* cancel, const Progress& progress = nullptr,
                            const std::string& ca_file = "", uint64_t most = 0,
                            Failure* kind = nullptr, uint64_t max_rate = 0,
                            const Written& written = nullptr);

// Fetches bytes [first, first + length) of `url`, a resource of `whole` bytes, into the existing
// file at `path` at the same offsets, leaving its other bytes as they are. Only exactly that
// range is taken (status 206 with the Content-Range "bytes FIRST-LAST/WHOLE"): any other answer,
// such as the whole resource from a server that ignores ranges, fails at its first byte with
// kRangeRefusedText and Failure::kRangeRefused. `length` must be at least 1. `progress` receives
// the bytes of the range written so far. Otherwise as Download.
[[nodiscard]] bool FetchRange(const std::string& url, const std::string& path, uint64_t first,
                              uint64_t length, uint64_t whole, Message& error,
                              const std::atomic<bool>* cancel, const Progress& progress = nullptr,
                              const std::string& ca_file = "", Failure* kind = nullptr,
                              uint64_t max_rate = 0);

// The time limits of the transfers. Production values as given; tests shorten them.
struct TransferLimits {
  int64_t list_seconds = 20;     // the whole fetch of latest.json and of its signature
  long connect_seconds = 10;     // opening a connection, every transfer
  long low_speed_bytes = 512;    // a download slower than this many bytes per second ...
  long low_speed_seconds = 30;   // ... for this long is given up as timed out
};
const TransferLimits& Limits();

// Tests only, before any transfer starts: replaces the limits (the defaults put them back).
void SetLimitsForTests(const TransferLimits& limits);

}  // namespace update::Http
