/*
 * Turns the player's choices and the desktop size into what StartGame needs: environment
 * variables, a command and a description for display. MakeLaunchSettings picks one of two builders
 * by edition, then adds the play script and the mode code. OfferedResolutions lists the sizes that
 * suit the edition and display mode, and SnapResolution moves a stored size onto that list. The
 * builders use the stored size as it is, so a size that is no longer offered has to be snapped
 * before the settings are made.
 */
#include "launcher/launch_settings.h"

#include <algorithm>
#include <cstdio>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/folders.h"

namespace {

// Besides being the first Emberwake size offered, this one selects its own mode code and
// borderless description.
constexpr Size k4x3{1024, 768};

const char* Flag(bool on) { return on ? "1" : "0"; }

// Class 1 (800 wide, Original only), 2 (1024 wide, or Emberwake exactly 1024 × 768), 3 other.
int WidthClass(const LaunchChoices& c) {
  if (c.edition == kOriginal) {
    const int w = c.original_resolution.width;
    return w == 800 ? 1 : w == 1024 ? 2 : 3;
  }
  return c.emberwake_resolution == k4x3 ? 2 : 3;
}

// The whole-number window scale of the Original edition: as large as fits in 90 % of the
// desktop, and never below 1.
int OriginalScale(Size r, Size desktop) {
  // Guards the divisions below against a zero size.
  if (r.width <= 0 || r.height <= 0) return 1;
  const int lw = desktop.width * 9 / 10;
  const int lh = desktop.height * 9 / 10;
  // The tighter direction decides. For 800 × 600 on a 2560 × 1440 desktop the limits are 2304 ×
  // 1296, so both quotients are 2 and the window is 1600 × 1200; on 1920 × 1080 the height allows
  // only 1. An unknown desktop of zero size also ends at 1.
  return std::max(1, std::min(lw / r.width, lh / r.height));
}

void OriginalSettings(const LaunchChoices& c, Size desktop, LaunchSettings& s) {
  // This assignment replaces the whole list, so the window variables must be appended after it.
  s.environment = {{"UMBRAVEL_RUN_DIR", ClassicFolder()}, {"UMBRAVEL_UI_SCALE", "0"},
                   {"UMBRAVEL_WORLD_SCALE", "0"},         {"UMBRAVEL_WEATHER_FX", "0"},
                   {"UMBRAVEL_SMOOTH_CAMERA", "0"},       {"UMBRAVEL_COLOR_LIGHTS", "0"},
                   {"UMBRAVEL_SOFT_SHADOWS", "0"},        {"UMBRAVEL_LANG", "en"}};
  const Size r = c.original_resolution;
  if (c.display_mode == kFullscreen) {
    s.environment.emplace_back("UMBRAVEL_WINDOW_MODE", "exclusive");
    s.description = FormatText(Lang::TFmt("launcher.Launcher.full_screen", "%s, full screen"),
                               SizeLabel(r));
  } else if (c.display_mode == kBorderless) {
    // No window variable is set here or for a window at scale 1, so those two starts differ only
    // in the mode code. StartGame clears inherited values first, which keeps the absence
    // meaningful.
    s.description = FormatText(Lang::TFmt("launcher.Launcher.borderless_over_the_whole_screen_2",
                                          "%s, borderless over the whole screen"),
                               SizeLabel(r));
  } else if (const int scale = OriginalScale(r, desktop); scale == 1) {
    s.description = FormatText(Lang::TFmt("launcher.Launcher.in_a_window", "%s, in a window"),
                               SizeLabel(r));
  } else {
    const Size window{scale * r.width, scale * r.height};
    s.environment.emplace_back("UMBRAVEL_WINDOW_SIZE", SizeValue(window));
    s.description = FormatText(
        Lang::TFmt("launcher.Launcher.in_a_window_at", "%s, in a window at %s\u00d7 (%s)"),
        SizeLabel(r), std::to_string(scale), SizeLabel(window));
  }
}

void EmberwakeSettings(const LaunchChoices& c, Size desktop, LaunchSettings& s) {
  s.environment = {{"UMBRAVEL_UI_SCALE", c.sharp_interface ? "auto" : "0"},
                   {"UMBRAVEL_WORLD_SCALE", c.world_art ? "2" : "0"},
                   {"UMBRAVEL_WEATHER_FX", Flag(c.weather)},
                   {"UMBRAVEL_SMOOTH_CAMERA", Flag(c.smooth_camera)},
                   {"UMBRAVEL_COLOR_LIGHTS", Flag(c.color_lights)},
                   {"UMBRAVEL_SOFT_SHADOWS", Flag(c.soft_shadows)},
                   {"UMBRAVEL_LANG", c.language.empty() ? "en" : c.language},
                   {"UMBRAVEL_LAUNCHER_CONFIG", ChoicesPath()}};
  // Borderless appends no window variable, while full screen and a window both pass the chosen
  // size, even 1024 × 768.
  const Size r = c.emberwake_resolution;
  if (c.display_mode == kFullscreen) {
    s.environment.emplace_back("UMBRAVEL_WINDOW_MODE", "exclusive");
    s.environment.emplace_back("UMBRAVEL_WINDOW_SIZE", SizeValue(r));
    s.description =
        FormatText(Lang::TFmt("launcher.Launcher.full_screen_at", "Full screen at %s"), SizeLabel(r));
  } else if (c.display_mode == kBorderless && r == k4x3) {
    s.description = FormatText(Lang::TFmt("launcher.Launcher.borderless_over_the_whole_screen_43",
                                          "Borderless over the whole screen (%s, 4:3)"),
                               SizeLabel(k4x3));
  } else if (c.display_mode == kBorderless) {
    s.description = FormatText(Lang::TFmt("launcher.Launcher.borderless_over_the_whole_screen",
                                          "Borderless over the whole screen (%s)"),
                               SizeLabel(desktop));
  } else {
    s.environment.emplace_back("UMBRAVEL_WINDOW_SIZE", SizeValue(r));
    s.description = FormatText(Lang::TFmt("launcher.Launcher.a_window", "A %s window"), SizeLabel(r));
  }
}

// The sizes above 1366 × 768 that an Emberwake window may take on a desktop of this size.
void AddLargeSizes(Size desktop, std::vector<Size>& sizes) {
  const int w = desktop.width, h = desktop.height;
  // The caller has already checked that the width is at least 1366, so only the height is tested.
  if (h >= 768) sizes.push_back({1366, 768});
  if (w >= 1600 && h >= 900) sizes.push_back({1600, 900});
  if (w >= 1920 && h >= 1080) sizes.push_back({1920, 1080});
  if (w < 1920) return;
  // Each of these only when the one before it fits too.
  for (Size s : {Size{2560, 1440}, Size{3200, 1800}, Size{3840, 2160}}) {
    if (w < s.width || h < s.height) break;
    sizes.push_back(s);
  }
}

}  // namespace

// Windowed gives an odd code and the other two modes share the even one above it, so the range is
// 1 to 6. An Emberwake window at 1600 × 900 is class 3: 3 * 2 - 1 = 5, written "0000000005".
std::string ModeCode(const LaunchChoices& c) {
  const int code = WidthClass(c) * 2 - (c.display_mode == kWindowed ? 1 : 0);
  char text[16];
  std::snprintf(text, sizeof text, "%010d", code);
  return text;
}

LaunchSettings MakeLaunchSettings(const LaunchChoices& choices, Size desktop) {
  LaunchSettings settings;
  if (choices.edition == kOriginal) {
    OriginalSettings(choices, desktop, settings);
  } else {
    EmberwakeSettings(choices, desktop, settings);
  }
  // StartGame puts /bin/bash in front, so the mode code becomes the script's first argument.
  settings.command = {PlayScriptPath(), ModeCode(choices)};
  return settings;
}

std::vector<Size> OfferedResolutions(const LaunchChoices& c, Size desktop) {
  if (c.edition == kOriginal) return {{800, 600}, k4x3, {1366, 768}};
  // SnapResolution returns 0 or 1 for this pair without building it, so the order must not change.
  if (c.display_mode == kBorderless) return {k4x3, desktop};
  std::vector<Size> sizes{k4x3};
  if (desktop.width >= 1366) {
    AddLargeSizes(desktop, sizes);
    const bool listed = std::find(sizes.begin(), sizes.end(), desktop) != sizes.end();
    // The desktop's own size joins the list unless a standard size already equals it: 1440 × 900
    // gives 1024 × 768, 1366 × 768 and 1440 × 900.
    if (desktop.height >= 768 && !listed) sizes.push_back(desktop);
  }
  // A desktop narrower than 1366 or lower than 768 has added nothing so far; this keeps a second
  // choice even there.
  if (sizes.size() == 1) sizes.push_back({1366, 768});
  return sizes;
}

int SnapResolution(LaunchChoices& c, Size desktop) {
  // Returns before anything is written, so the stored size survives a spell in borderless mode.
  if (c.edition == kEmberwake && c.display_mode == kBorderless) {
    return c.emberwake_resolution == k4x3 ? 0 : 1;
  }
  const std::vector<Size> offered = OfferedResolutions(c, desktop);
  Size& r = c.Resolution();
  const auto found = std::find(offered.begin(), offered.end(), r);
  if (found != offered.end()) return static_cast<int>(found - offered.begin());
  int index = 0;
  // The last size that fits in both directions wins, which relies on the list running from small
  // to large. A stored 1920 × 1080 on a 1440 × 900 desktop becomes 1440 × 900, index 2. If nothing
  // fits, the first entry is taken.
  for (size_t i = 0; i < offered.size(); ++i) {
    if (offered[i].width <= r.width && offered[i].height <= r.height) index = static_cast<int>(i);
  }
  r = offered[static_cast<size_t>(index)];
  return index;
}
