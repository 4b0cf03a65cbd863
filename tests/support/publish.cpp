/*
 * Builds a signed update feed by running the publishing tool as a child process once per release,
 * in the order given. The old feed is wiped and the key file written first; then each game tree is
 * written under the work folder, published and deleted again. The first failed run stops the loop,
 * and the releases published before it stay in the feed.
 */
#include "tests/support/publish.h"

#include <filesystem>
#include <span>

#include "launcher/update/feed/hex.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

// The secret key file the tool reads: 128 hexadecimal digits, readable by its owner only.
bool WriteKeyFile(const std::string& path, const SigningKey& key, std::string& error) {
  // With an old file gone, a write that creates nothing leaves permissions() no file to change, so
  // its error, which replaces the one from remove(), reports that too.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  const auto* bytes = reinterpret_cast<const uint8_t*>(key.secret.data());
  WriteText(path, update::ToHex(std::span<const uint8_t>(bytes, key.secret.size())) + "\n");
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  if (ec) error = "cannot write the key file " + path;
  return !ec;
}

}  // namespace

const SigningKey& TestKey() {
  static const SigningKey key = KeyFromSeed(1);
  return key;
}

bool PublishReleases(const std::string& feed, const std::string& work,
                     const std::vector<Release>& releases, const SigningKey& key, int64_t issued,
                     std::string& error) {
  std::error_code ec;
  std::filesystem::remove_all(feed, ec);
  std::filesystem::create_directories(work, ec);
  const std::string key_file = work + "/publisher.key";
  if (!WriteKeyFile(key_file, key, error)) return false;
  for (const Release& release : releases) {
    const std::string tree = work + "/release-" + std::to_string(release.version);
    std::filesystem::remove_all(tree, ec);
    WriteRelease(tree, release);
    std::filesystem::remove(tree + "/VERSION", ec);  // the tool publishes the game's own files
    std::vector<std::string> argv = {UMBRAVEL_PUBLISH_EXE, "release", "--feed", feed, "--game",
                                     tree, "--version", std::to_string(release.version), "--key",
                                     key_file, "--date", "2026-12-01"};
    if (!release.note.empty()) argv.insert(argv.end(), {"--note", release.note});
    // With issued at 1000, versions 1 and 2 are stamped 1001 and 1002.
    if (issued != 0) argv.insert(argv.end(), {"--issued", std::to_string(issued + release.version)});
    // A run killed at 60 seconds keeps status -1, so it takes the failure branch too.
    const ProcessResult r = RunProcess(argv, BaseEnv(work + "/home"), "", 60);
    std::filesystem::remove_all(tree, ec);
    if (r.status != 0) {
      error = "umbravel-publish release " + std::to_string(release.version) + ": " + r.out + r.err;
      return false;
    }
  }
  return true;
}

}  // namespace testing_support
