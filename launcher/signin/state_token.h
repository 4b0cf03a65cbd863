// loopback::NewState: the random state token of one browser sign-in. The listener makes one per
// start (on the main thread) and only a callback carrying it back is believed. The sources of
// randomness can be replaced so tests can see both fall-backs fail.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace loopback {

struct EntropySources {
  // Fills `size` bytes with secure random bytes, or returns false. The system's getentropy.
  std::function<bool(unsigned char* out, std::size_t size)> primary;
  // Read when the primary source fails; its first 32 bytes are used.
  std::string fallback_path = "/dev/urandom";

  EntropySources();  // the system's sources
};

// 32 random bytes in the URL-safe base64 alphabet without padding: 43 characters. Empty when
// neither source delivers 32 bytes.
std::string NewState(const EntropySources& sources = EntropySources());

// URL-safe base64 ("A"-"Z", "a"-"z", "0"-"9", "-", "_") without "=" padding.
std::string EncodeBase64Url(const unsigned char* data, std::size_t size);

}  // namespace loopback
