// Fetching the update list: latest.json, its signature when a key is configured, and the issue
// stamp that refuses a list older than one already seen (a replayed old list would otherwise
// take the game back to versions with known faults). Runs on the updater worker.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lang/lang.h"
#include "launcher/update/feed/hex.h"
#include "launcher/update/feed/signature.h"
#include "launcher/update/http.h"
#include "launcher/update/install/system_calls.h"
#include "launcher/update/install/work_dir.h"
#include "launcher/update/updater.h"

namespace update {
namespace {

std::string IssuedPath(const std::string& root) { return WorkDir(root) + "/issued"; }

// The stamp of the newest list seen; 0 when none was stored or the file cannot be read.
int64_t StoredIssued(const std::string& root) {
  std::ifstream file(IssuedPath(root), std::ios::binary);
  std::string text;
  if (!std::getline(file, text)) return 0;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE) return 0;
  return value;
}

bool CheckSignature(const std::string& list, const std::string& signature_text,
                    const std::string& key_text, Message& error) {
  std::vector<uint8_t> signature, key;
  if (!FromHex(signature_text, signature) || !FromHex(key_text, key)) {
    error = Message::Get("launcher.Updater.the_update_list_s_signature",
                         "the update list's signature is malformed");
    return false;
  }
  std::string why;  // the check's own words, said as they were
  if (VerifyEd25519(list, signature, key, why)) return true;
  error = Message::Verbatim(why);
  return false;
}

}  // namespace

bool Updater::FetchManifest(Manifest& manifest, Message& error, Http::Failure* kind) {
  const int64_t seconds = Http::Limits().list_seconds;
  std::string list;
  Http::Failure failure = Http::Failure::kNone;
  const bool fetched = Http::Get(config_.url + "/latest.json", list, error, &cancel_, seconds,
                                 nullptr, config_.ca_file, &failure);
  // What follows the list's own transfer (signature, contents, stamp) fails as kOther.
  if (kind != nullptr) *kind = fetched ? Http::Failure::kOther : failure;
  if (!fetched) {
    if (failure == Http::Failure::kTooLarge) {
      error = Message::Get("launcher.Updater.the_update_list_is_larger",
                           "The update list is larger than 256 MiB: not installing");
    }
    return false;
  }
  if (!config_.public_key.empty()) {
    std::string signature;
    Message ignored;
    if (!Http::Get(config_.url + "/latest.json.sig", signature, ignored, &cancel_, seconds,
                   nullptr, config_.ca_file)) {
      error = Message::Get("launcher.Updater.the_update_list_is_not",
                           "The update list is not signed: not installing");
      return false;
    }
    if (!CheckSignature(list, signature, config_.public_key, error)) return false;
  }
  std::string why;  // the list's faults, in the engine's English
  if (!ParseManifest(list, manifest, why)) {
    error = Message::Verbatim(why);
    return false;
  }
  if (const int64_t stored = StoredIssued(config_.root); manifest.issued > 0) {
    if (manifest.issued < stored) {
      error = Message::Get("launcher.Updater.the_update_list_is_older",
                           "The update list is older than one already seen: not installing");
      return false;
    }
    if (manifest.issued == stored) return true;
    // A stamp that cannot be kept only weakens the next check; the stamp already there stays
    // whole (never emptied by a full disk or a cut).
    std::error_code ignored;
    std::filesystem::create_directories(WorkDir(config_.root), ignored);
    (void)ReplaceFile(IssuedPath(config_.root), std::to_string(manifest.issued) + "\n");
  }
  return true;
}

}  // namespace update
