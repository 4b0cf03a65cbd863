// update::Config: where the update service finds its server, the key that signs the update
// list, the platform word and the transfer settings, read once by update::LoadConfig from the
// game folder's "update.ini" and the environment. Made on the main thread at start-up and moved
// into the update::Updater, which owns it from then on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace update {

// A rate as "max_rate" takes it: digits, then optionally K, M or G (powers of 1,024, either
// case). False for anything else, or for a value past 2^64 - 1.
bool ParseRate(const std::string& text, uint64_t& rate);

// The update server of a build whose package names none. A deployment value.
inline constexpr char kDefaultUpdateUrl[] = "https://updates.umbravel.com/updates";

struct Config {
  std::string root;                     // the game folder
  std::string url = kDefaultUpdateUrl;  // base of latest.json and of archives without an address
  std::string public_key;  // Ed25519 key of the update list in hexadecimal; empty: not checked
  std::string platform;    // chooses archives; update::Platform() unless configured
  int32_t retries = 5;     // download attempts after the first one
  // Certificate authorities to trust for HTTPS instead of the system's (a publisher's own);
  // empty: the system's trust store. A relative path in update.ini is taken from the game folder.
  std::string ca_file;
  // The most bytes per second an archive download may take; 0: no limit. "max_rate" in
  // update.ini or UMBRAVEL_UPDATE_MAX_RATE (which wins): a number with an optional K, M or G
  // (powers of 1,024).
  uint64_t max_rate = 0;
  // A repair fetches only the byte ranges that hold the broken files of an archive of at least
  // this size; a smaller one is fetched whole, since the requests for its directory and its
  // entries would save little. Not configurable outside tests.
  uint64_t ranges_from = 4ull << 20;
  // Lines for the launcher's log, written at every start: settings that were ignored, and that
  // the update list is taken without a signature check when no key is configured.
  std::vector<std::string> notices;
};

// The defaults for `folder`, then folder + "/update.ini", then the environment
// (UMBRAVEL_UPDATE_URL, UMBRAVEL_UPDATE_PUBLIC_KEY, UMBRAVEL_UPDATE_CA_FILE,
// UMBRAVEL_UPDATE_MAX_RATE, each when set and not empty); finally every trailing "/" is removed from the url. A missing or unreadable file
// leaves the defaults.
Config LoadConfig(const std::string& folder);

}  // namespace update
