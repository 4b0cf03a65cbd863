// update::Http: the update service's only door to the network, three free functions over
// libcurl's easy interface. Every transfer makes its own easy handle and frees it before it
// returns, so nothing is kept between calls. Called from the updater worker (any thread works:
// libcurl is started once per process, thread-safely, on the first call).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace update::Http {

// The error text of a transfer stopped through its cancel flag. Not translated: callers
// recognise a cancellation by it.
inline constexpr char kCancelled[] = "cancelled";

// The error text of a transfer stopped because its body went past its limit (kMaxBody for Get,
// `most` for Download). Not translated: callers recognise it and say what was too large.
inline constexpr char kTooLarge[] = "too large";

// The largest body Get keeps in memory: 256 MiB.
inline constexpr uint64_t kMaxBody = 256ull << 20;

// Receives the bytes in the file so far, on the calling thread, once per received chunk.
using Progress = std::function<void(uint64_t bytes_in_file)>;

// True when transfers can be made; `reason` becomes the reason they cannot ("" when they can).
bool Available(std::string& reason);

// Fetches `url` into `body` within `seconds`. On failure `error` holds a message for the player
// (translated), "cancelled", or kTooLarge for a body over kMaxBody. `status` (when not null)
// receives the HTTP status, also on failure. `ca_file`, when not empty, names the certificate
// authorities to trust instead of the system's.
bool Get(const std::string& url, std::string& body, std::string& error,
         const std::atomic<bool>* cancel, int64_t seconds, int64_t* status = nullptr,
         const std::string& ca_file = "");

// Streams `url` into the file at `path`, resuming from the bytes already there. True when the
// file holds the whole resource. A failed or cancelled download keeps what it wrote for the next
// call to resume; a server that ignores the range makes the file start again from nothing.
// `most`, when not 0, is the size the file must not pass: a body that would take it further
// stops the transfer with kTooLarge (a server that never stops sending fills no disk).
bool Download(const std::string& url, const std::string& path, std::string& error,
              const std::atomic<bool>* cancel, const Progress& progress = nullptr,
              const std::string& ca_file = "", uint64_t most = 0);

}  // namespace update::Http
