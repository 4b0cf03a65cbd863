// Shared by the publishing tool's tests: game folders to publish, a key pair, releases with
// fixed stamps, whole feeds as bytes (to prove that nothing changed), and installs of a feed's
// plan through the launcher's own transaction.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/feed/manifest.h"
#include "launcher/update/feed/plan.h"
#include "launcher/update/install/transaction.h"
#include "tests/support/temp_dir.h"
#include "tools/publish/feed_files.h"
#include "tools/publish/keys.h"
#include "tools/publish/release.h"

namespace testing_support {

// A folder holding one version of a game.
class GameSource {
 public:
  explicit GameSource(std::string path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_);
  }
  const std::string& path() const { return path_; }
  void Put(const std::string& child, const std::string& text, bool executable = false) const {
    WriteText(path_ + "/" + child, text);
    chmod((path_ + "/" + child).c_str(), executable ? 0755 : 0644);
  }
  void Remove(const std::string& child) const { std::filesystem::remove_all(path_ + "/" + child); }

 private:
  std::string path_;
};

// A key pair made by the tool, its secret half in `folder`.
struct TestKey {
  std::string secret;
  std::string public_hex;
  std::vector<uint8_t> public_bytes;

  explicit TestKey(const std::string& folder, const std::string& name = "secret.key")
      : secret(folder + "/" + name) {
    std::string error;
    EXPECT_TRUE(publish::MakeKeyPair(secret, public_hex, error)) << error;
    publish::SecretKey key;
    EXPECT_TRUE(publish::ReadSecretKey(secret, key, error)) << error;
    public_bytes = key.PublicBytes();
  }
};

// Release options with fixed stamps, so that runs are repeatable.
inline publish::ReleaseOptions Options(const std::string& feed, const std::string& game,
                                       const std::string& key, int32_t version) {
  publish::ReleaseOptions options;
  options.feed = feed;
  options.game = game;
  options.key_file = key;
  options.version = version;
  options.label = "Version " + std::to_string(version);
  options.note = "Note of version " + std::to_string(version);
  options.date = "2026-01-0" + std::to_string(version % 10);
  options.issued = 1000 + version;
  return options;
}

inline bool Publish(const publish::ReleaseOptions& options, std::string& error) {
  std::vector<std::string> report;
  return publish::Release(options, report, error);
}

// Every file below `folder`, by relative path, with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    files[std::filesystem::relative(it->path(), folder).generic_string()] =
        ReadText(it->path().string());
  }
  return files;
}

inline update::Manifest ReadList(const std::string& feed) {
  update::Manifest manifest;
  std::string error;
  EXPECT_TRUE(update::ParseManifest(ReadText(feed + "/latest.json"), manifest, error)) << error;
  return manifest;
}

// Installs the feed's plan from the version `game` holds, as the update service does: every
// archive staged in order, then one commit. False with the plan's or the transaction's message.
inline bool InstallFromFeed(const std::string& feed, const std::string& game, int32_t installed,
                            std::string& error) {
  update::Plan plan;
  if (!update::MakePlan(ReadList(feed), installed, update::Platform(), plan, error)) return false;
  update::Transaction transaction(game);
  for (const update::Archive& archive : plan.archives) {
    if (!transaction.Stage(feed + "/" + archive.file, error)) {
      transaction.Abandon();
      return false;
    }
  }
  return transaction.Commit(plan.to, error);
}

}  // namespace testing_support
