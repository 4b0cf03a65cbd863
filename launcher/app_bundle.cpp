#include "launcher/app_bundle.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "launcher/arguments.h"
#include "launcher/environment.h"
#include "launcher/executable_path.h"
#include "launcher/platform/descriptors.h"
#include "launcher/update/app_layout.h"

namespace {

const char kPackageRoot[] = "UMBRAVEL_PACKAGE_ROOT";

// Each of the bundle's own variables with its value, or none when it was absent.
using SavedVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Removes the variables that point into this bundle, so the newer app derives its own paths;
// returns what they were.
SavedVariables RemoveOwnVariables() {
  SavedVariables saved;
  for (const std::string& name : update::AppOwnVariables()) {
    const char* value = std::getenv(name.c_str());
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name.c_str());
  }
  return saved;
}

void RestoreVariables(const SavedVariables& saved) {
  for (const auto& [name, value] : saved) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
  }
}

// Replaces the process with `program`, passing the kept arguments (program name included, as
// this process received it). Returns only on failure, with errno set by execv.
void ExecWithKeptArguments(const std::string& program) {
  // From the window the process holds the display connection, the sign-in listener's socket
  // and font files; the newer launcher must not inherit them.
  platform::MarkInheritedCloseOnExec();
  std::vector<char*> argv;
  for (const std::string& argument : KeptArguments()) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
}

}  // namespace

std::string RunningAppContents() {
  update::AppLayout layout;
  if (!update::AppLayoutFor(ExecutablePath(), EnvValue("HOME"), layout)) return std::string();
  return layout.contents;
}

void HandOverToNewerApp(const std::string& game_folder) {
  if (KeptArguments().empty()) return;
  const std::string newer = update::NewerAppCopy(RunningAppContents(), game_folder);
  if (newer.empty()) return;
  const SavedVariables saved = RemoveOwnVariables();
  std::fprintf(stderr, "launcher: handing over to the updated app %s\n", newer.c_str());
  std::fflush(nullptr);  // output still buffered here would vanish with the process image
  ExecWithKeptArguments(newer);
  const int failure = errno;  // descriptors stay marked: the game's start closes them too
  std::fprintf(stderr, "launcher: could not start the updated app (%s)\n", std::strerror(failure));
  // The run goes on in this launcher, so it keeps its own paths: after a failed attempt from
  // the window nothing would set the variables again, and the game would lose the bundle's
  // play script, game and art for the rest of the run.
  RestoreVariables(saved);
}

void UseAppBundle() {
  update::AppLayout layout;
  if (!update::AppLayoutFor(ExecutablePath(), EnvValue("HOME"), layout)) return;
  HandOverToNewerApp(EnvSet(kPackageRoot) ? EnvValue(kPackageRoot) : layout.game_folder);
  const auto is_set = [](const std::string& name) { return EnvSet(name.c_str()); };
  for (const auto& [name, value] : update::AppEnvironment(layout, is_set)) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The folder the rest of the run uses: the player's own root, or the one just published.
  layout.game_folder = EnvValue(kPackageRoot);
  std::string error;
  if (!update::PrepareAppFolder(layout, error)) {
    // Not fatal: the log does not exist yet, and the updater reports its own problems later.
    std::fprintf(stderr, "launcher: %s\n", error.c_str());
  }
}
