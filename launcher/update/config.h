// update::Config: where the update service finds its server, the key that signs the update
// list, the platform word and the transfer settings, read once by update::LoadConfig from the
// game folder's "update.ini" and the environment. Made on the main thread at start-up and moved
// into the update::Updater, which owns it from then on.
#pragma once

#include <cstdint>
#include <string>

namespace update {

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
};

// The defaults for `folder`, then folder + "/update.ini", then the environment
// (UMBRAVEL_UPDATE_URL, UMBRAVEL_UPDATE_PUBLIC_KEY, UMBRAVEL_UPDATE_CA_FILE, each when set and
// not empty); finally every trailing "/" is removed from the url. A missing or unreadable file
// leaves the defaults.
Config LoadConfig(const std::string& folder);

}  // namespace update
