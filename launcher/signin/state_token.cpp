/*
 * Draws random bytes, turns them into text that needs no escaping in a URL, and zeroes the raw
 * bytes before returning, whether or not a source delivered.
 */
#include "launcher/signin/state_token.h"

#include <array>

#include "launcher/signin/secret.h"
#include "launcher/signin/system_calls.h"

namespace loopback {

namespace {

constexpr std::size_t kStateBytes = 32;

}  // namespace

EntropySources::EntropySources() : primary(sys::SystemEntropy) {}

std::string EncodeBase64Url(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact length, 4/3 of the size rounded up: 32 bytes give (128 + 2) / 3 = 43.
  out.reserve((size * 4 + 2) / 3);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    // Packs up to three bytes into 24 bits, with zeros for missing ones. Of 32 bytes, the last
    // group has two, so it yields three characters, not four.
    const unsigned bits = (unsigned{data[i]} << 16) | (left > 1 ? unsigned{data[i + 1]} << 8 : 0u) |
                          (left > 2 ? unsigned{data[i + 2]} : 0u);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    if (left > 1) out += kAlphabet[(bits >> 6) & 63];
    if (left > 2) out += kAlphabet[bits & 63];
  }
  return out;
}

std::string NewState(const EntropySources& sources) {
  std::array<unsigned char, kStateBytes> bytes{};
  // The file is read only when the primary source is unset or fails.
  const bool have = (sources.primary && sources.primary(bytes.data(), bytes.size())) ||
                    sys::ReadFileStart(sources.fallback_path, bytes.data(), bytes.size());
  std::string state = have ? EncodeBase64Url(bytes.data(), bytes.size()) : std::string();
  signin::WipeBytes(bytes.data(), bytes.size());
  return state;
}

}  // namespace loopback
