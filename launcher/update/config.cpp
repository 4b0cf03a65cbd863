/*
 * Builds the settings in layers: defaults, then the lines of update.ini, then the environment,
 * each overwriting only what it supplies. The order matters: a relative certificate path is
 * resolved between file and environment, and the missing key is judged on the final result. A bad
 * rate becomes a notice, not a failure.
 */
#include "launcher/update/config.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "launcher/update/feed/manifest.h"

namespace update {
namespace {

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  // getline leaves the "\r" of a CRLF line in place, so it is cut here with the trailing blanks.
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end + 1 - begin);
}

// A variable counts only when it is present and not empty.
bool ReadVariable(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  value = text;
  return true;
}

// Serves both sources. A rejected value leaves max_rate as it was, so a bad variable keeps the
// file's rate and only adds a notice.
void ApplyRate(const std::string& from, const std::string& value, Config& config) {
  uint64_t rate = 0;
  if (ParseRate(value, rate)) {
    config.max_rate = rate;
  } else {
    config.notices.push_back("update: " + from + ": max_rate \"" + value +
                             "\" is not a rate (bytes per second, with K, M or G): ignored");
  }
}

void ApplyLine(const std::string& raw, Config& config) {
  const std::string line = Trim(raw);
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  // Splits at the first "=", so a value may contain more of them. When a key repeats, the later
  // line wins.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::string key = Trim(line.substr(0, equals));
  const std::string value = Trim(line.substr(equals + 1));
  if (key == "url" && !value.empty()) config.url = value;
  if (key == "public_key") config.public_key = value;  // an empty value removes the key
  if (key == "platform" && !value.empty()) config.platform = value;
  if (key == "ca_file") config.ca_file = value;
  if (key == "max_rate" && !value.empty()) ApplyRate("update.ini", value, config);
}

}  // namespace

bool ParseRate(const std::string& text, uint64_t& rate) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // 2^64 - 1 has twenty digits, and at most one unit character may follow, so "10KB" is refused.
  if (digits == 0 || digits > 20 || text.size() > digits + 1) return false;
  int shift = 0;
  if (text.size() == digits + 1) {
    const char unit = static_cast<char>(text[digits] | 0x20);
    shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : -1;
    if (shift < 0) return false;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Refuses a value whose top bits the shift would push out; "2M" passes and gives 2 << 20 =
  // 2097152.
  if (value > (UINT64_MAX >> shift)) return false;
  rate = value << shift;
  return true;
}

Config LoadConfig(const std::string& folder) {
  Config config;
  config.root = folder;
  config.platform = Platform();
  std::ifstream file(folder + "/update.ini", std::ios::binary);
  for (std::string line; std::getline(file, line);) ApplyLine(line, config);
  // The file's own relative path means the game folder; the variable's means what a shell means.
  if (!config.ca_file.empty() && config.ca_file[0] != '/') {
    config.ca_file = folder + "/" + config.ca_file;
  }
  // An unset or empty variable leaves the field alone, so it cannot clear what the file set.
  ReadVariable("UMBRAVEL_UPDATE_URL", config.url);
  ReadVariable("UMBRAVEL_UPDATE_PUBLIC_KEY", config.public_key);
  ReadVariable("UMBRAVEL_UPDATE_CA_FILE", config.ca_file);
  if (std::string rate; ReadVariable("UMBRAVEL_UPDATE_MAX_RATE", rate)) {
    ApplyRate("UMBRAVEL_UPDATE_MAX_RATE", rate, config);
  }
  while (!config.url.empty() && config.url.back() == '/') config.url.pop_back();
  if (config.public_key.empty()) {
    config.notices.push_back(
        "update: no public key (public_key in update.ini or UMBRAVEL_UPDATE_PUBLIC_KEY): the "
        "update list is taken without checking its signature");
  }
  return config;
}

}  // namespace update
