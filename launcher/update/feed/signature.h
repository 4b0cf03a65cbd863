// update::VerifyEd25519: the update list is installed from only when its detached Ed25519
// signature (latest.json.sig) checks out against the configured public key. Called by the
// update service's check on the updater worker; safe from any thread, libsodium being started
// once per process on the first call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace update {

// True when `signature` (64 raw bytes) signs `message` under `public_key` (32 raw bytes).
// Otherwise false with a translated message: libsodium could not start, the signature or key has
// the wrong length (nothing is verified then), or the signature is wrong.
bool VerifyEd25519(std::string_view message, std::span<const uint8_t> signature,
                   std::span<const uint8_t> public_key, std::string& error);

}  // namespace update
