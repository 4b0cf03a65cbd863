#include "launcher/update/feed/signature.h"

#include <sodium.h>

#include "lang/lang.h"

namespace update {
namespace {

// The first caller starts libsodium; concurrent first callers wait for it (a function-local
// static is initialised exactly once). A failure is remembered for the rest of the process.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool VerifyEd25519(std::string_view message, std::span<const uint8_t> signature,
                   std::span<const uint8_t> public_key, std::string& error) {
  if (!SodiumReady()) {
    error = Lang::Get("launcher.Updater.cannot_check_the_update_list",
                      "cannot check the update list's signature (libsodium is missing)");
    return false;
  }
  if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES) {
    error = Lang::Get("launcher.Updater.the_update_list_s_signature",
                      "the update list's signature is malformed");
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  const int verdict =
      crypto_sign_verify_detached(signature.data(), bytes, message.size(), public_key.data());
  if (verdict != 0) {
    error = Lang::Get("launcher.Updater.the_update_list_s_signature_2",
                      "the update list's signature is wrong: not installing");
    return false;
  }
  return true;
}

}  // namespace update
