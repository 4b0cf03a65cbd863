#include "launcher/update/config.h"

#include <cstdlib>
#include <fstream>

#include "launcher/update/manifest.h"

namespace update {
namespace {

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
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

void ApplyLine(const std::string& raw, Config& config) {
  const std::string line = Trim(raw);
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::string key = Trim(line.substr(0, equals));
  const std::string value = Trim(line.substr(equals + 1));
  if (key == "url" && !value.empty()) config.url = value;
  if (key == "public_key") config.public_key = value;  // an empty value removes the key
  if (key == "platform" && !value.empty()) config.platform = value;
  if (key == "ca_file") config.ca_file = value;
}

}  // namespace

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
  ReadVariable("UMBRAVEL_UPDATE_URL", config.url);
  ReadVariable("UMBRAVEL_UPDATE_PUBLIC_KEY", config.public_key);
  ReadVariable("UMBRAVEL_UPDATE_CA_FILE", config.ca_file);
  while (!config.url.empty() && config.url.back() == '/') config.url.pop_back();
  return config;
}

}  // namespace update
