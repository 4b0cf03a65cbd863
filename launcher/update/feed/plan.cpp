#include "launcher/update/feed/plan.h"

#include <cstdio>
#include <limits>

#include "lang/lang.h"

namespace update {
namespace {

constexpr int32_t kThisLauncherGeneration = 1;
constexpr size_t kMessageBytes = 512;

// One way to the latest version: the archives to download and the patch versions they apply.
struct Route {
  std::vector<Archive> archives;
  std::vector<int32_t> versions;
  uint64_t bytes = 0;
};

// Sizes come from the list; a sum that would wrap stops at the largest count, so a hostile or
// mistaken size can never make the bigger route look smaller.
void AddArchive(Route& route, const Archive& archive) {
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  route.bytes = archive.size > most - route.bytes ? most : route.bytes + archive.size;
  route.archives.push_back(archive);
}

void AddServed(Route& route, const std::vector<Archive>& archives, std::string_view platform) {
  for (const Archive& archive : archives) {
    if (ServesPlatform(archive, platform)) AddArchive(route, archive);
  }
}

// Every patch from `from` + 1 to latest, in order; false at the first one missing.
bool StepWalk(const Manifest& manifest, int32_t from, std::string_view platform, Route& route) {
  for (int64_t version = int64_t{from} + 1; version <= manifest.latest; ++version) {
    const Patch* patch = manifest.Find(static_cast<int32_t>(version));
    if (!patch) return false;
    route.versions.push_back(patch->version);
    AddServed(route, patch->archives, platform);
  }
  return true;
}

bool FullRoute(const Manifest& manifest, std::string_view platform, Route& route) {
  if (manifest.full_base < 1 || manifest.full_base > manifest.latest) return false;
  AddServed(route, manifest.full_archives, platform);
  if (route.archives.empty()) return false;
  return StepWalk(manifest, manifest.full_base, platform, route);
}

// The full route wins only when it is known (both sums given) to download strictly less.
bool PreferFull(const Route& full, const Route& chain) {
  return full.bytes != 0 && chain.bytes != 0 && full.bytes < chain.bytes;
}

std::string NoRouteMessage(int32_t installed) {
  char text[kMessageBytes];
  std::snprintf(text, sizeof text,
                Lang::TFmt("launcher.UpdateCore.updates_from_version_are_no",
                           "Updates from version %s are no longer available: please download the "
                           "game again"),
                std::to_string(installed).c_str());
  return text;
}

void TakeRoute(const Manifest& manifest, Route& route, bool full, Plan& plan) {
  plan.full = full;
  plan.archives = std::move(route.archives);
  plan.versions = std::move(route.versions);
  plan.bytes = route.bytes;
  for (auto it = plan.versions.rbegin(); it != plan.versions.rend(); ++it) {
    const Patch* patch = manifest.Find(*it);
    if (patch && !patch->note.empty()) plan.notes.emplace_back(*it, patch->note);
  }
}

}  // namespace

bool MakePlan(const Manifest& manifest, int32_t installed, std::string_view platform, Plan& plan,
              std::string& error) {
  plan = Plan();
  plan.from = installed;
  plan.to = manifest.latest;
  if (manifest.min_launcher > kThisLauncherGeneration) {
    error = Lang::Get("launcher.UpdateCore.this_update_needs_a_newer",
                      "This update needs a newer launcher: please download the game again");
    return false;
  }
  if (installed >= manifest.latest) {
    plan.to = installed;
    return true;
  }
  Route chain;
  Route full;
  const bool has_chain = StepWalk(manifest, installed, platform, chain);
  // A full install that lands below the installed version is only a fall-back.
  const bool has_full = FullRoute(manifest, platform, full) &&
                        !(manifest.full_base < installed && has_chain);
  if (!has_chain && !has_full) {
    error = NoRouteMessage(installed);
    return false;
  }
  const bool take_full = has_full && (!has_chain || PreferFull(full, chain));
  TakeRoute(manifest, take_full ? full : chain, take_full, plan);
  return true;
}

}  // namespace update
