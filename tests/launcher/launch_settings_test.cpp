/*
 * Checks how a player's choices and the desktop size turn into a launch: the environment, the
 * command with its code, the description, and the resolutions on offer. Table rows build a
 * LaunchChoices through Choices(), hand it to the launcher with a desktop size and compare the
 * result, flattened to text by Joined() or Labels(), so the order of entries is tested along with
 * their content. The fixture must set up the environment first, because the expected strings spell
 * out paths below the package root.
 */
#include "launcher/launch_settings.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

// A package at /p, so every path in the settings is known.
class LaunchSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("UMBRAVEL_PACKAGE_ROOT", "/p");
    // A value left over from the developer's shell could change the paths or the language that the
    // expected strings contain.
    for (const char* name : {"UMBRAVEL_LAUNCHER_CONFIG", "UMBRAVEL_PLAY_SCRIPT", "UMBRAVEL_LANG"}) {
      env_.Unset(name);
    }
  }
  testing_support::ScopedEnv env_;
};

// Keeps the list's order and ends each entry with a space: A=1 and B=2 give "A=1 B=2 ". The base
// strings below end in a space as well, so a row can append its window entries to them directly.
std::string Joined(const EnvironmentList& env) {
  std::string text;
  for (const auto& [name, value] : env) text += name + "=" + value + " ";
  return text;
}

// The edition is set before the resolution because each edition keeps a resolution of its own and
// Resolution() refers to the chosen edition's. In the other order the size could land in the wrong
// edition's field.
LaunchChoices Choices(int edition, int display, Size resolution) {
  LaunchChoices c;
  c.edition = edition;
  c.display_mode = display;
  c.Resolution() = resolution;
  return c;
}

// The entries an Original launch has in every display mode: its own run folder, each effect off
// and the language fixed at en. No configuration path is passed.
const std::string kOriginalBase =
    "UMBRAVEL_RUN_DIR=/p/classic UMBRAVEL_UI_SCALE=0 UMBRAVEL_WORLD_SCALE=0 "
    "UMBRAVEL_WEATHER_FX=0 UMBRAVEL_SMOOTH_CAMERA=0 UMBRAVEL_COLOR_LIGHTS=0 "
    "UMBRAVEL_SOFT_SHADOWS=0 UMBRAVEL_LANG=en ";
// The Emberwake counterpart, with the switches at their defaults. It has no run folder but passes
// the configuration path, and the window entries follow that path.
const std::string kEmberwakeBase =
    "UMBRAVEL_UI_SCALE=auto UMBRAVEL_WORLD_SCALE=2 UMBRAVEL_WEATHER_FX=1 "
    "UMBRAVEL_SMOOTH_CAMERA=1 UMBRAVEL_COLOR_LIGHTS=1 UMBRAVEL_SOFT_SHADOWS=1 UMBRAVEL_LANG=en "
    "UMBRAVEL_LAUNCHER_CONFIG=/p/launcher.ini ";

// In these rows the code's last digit combines size and mode: 800 × 600 gives 1 or 2, 1024 × 768
// gives 3 or 4, larger sizes 5 or 6, odd for a window and even otherwise. An Original window is
// doubled only if twice its size fits the desktop: 800 × 600 becomes 1600 × 1200 on 2560 × 1440,
// but 1024 × 768 would need 1536 rows where 1440 exist.
TEST_F(LaunchSettingsTest, ChoicesAndDesktopGiveEnvironmentCodeAndDescription) {
  const struct {
    const char* name;
    LaunchChoices choices;
    Size desktop;
    std::string environment, code, description;
  } cases[] = {
      {"Original 800x600 windowed doubles on a large desktop",
       Choices(kOriginal, kWindowed, {800, 600}), {2560, 1440},
       kOriginalBase + "UMBRAVEL_WINDOW_SIZE=1600x1200 ", "0000000001",
       "800 × 600, in a window at 2× (1600 × 1200)"},
      {"Original 1024x768 windowed: twice would not fit",
       Choices(kOriginal, kWindowed, {1024, 768}), {2560, 1440}, kOriginalBase, "0000000003",
       "1024 × 768, in a window"},
      {"Original 1366x768 windowed on full HD", Choices(kOriginal, kWindowed, {1366, 768}),
       {1920, 1080}, kOriginalBase, "0000000005", "1366 × 768, in a window"},
      {"Original windowed larger than the desktop keeps scale 1",
       Choices(kOriginal, kWindowed, {1366, 768}), {800, 600}, kOriginalBase, "0000000005",
       "1366 × 768, in a window"},
      {"Original fullscreen", Choices(kOriginal, kFullscreen, {800, 600}), {1920, 1080},
       kOriginalBase + "UMBRAVEL_WINDOW_MODE=exclusive ", "0000000002", "800 × 600, full screen"},
      {"Original borderless", Choices(kOriginal, kBorderless, {1024, 768}), {1920, 1080},
       kOriginalBase, "0000000004", "1024 × 768, borderless over the whole screen"},
      {"Emberwake 4:3 borderless", Choices(kEmberwake, kBorderless, {1024, 768}), {1920, 1080},
       kEmberwakeBase, "0000000004", "Borderless over the whole screen (1024 × 768, 4:3)"},
      {"Emberwake borderless shows the desktop", Choices(kEmberwake, kBorderless, {2560, 1440}),
       {3840, 2160}, kEmberwakeBase, "0000000006",
       "Borderless over the whole screen (3840 × 2160)"},
      {"Emberwake windowed", Choices(kEmberwake, kWindowed, {1920, 1080}), {1920, 1080},
       kEmberwakeBase + "UMBRAVEL_WINDOW_SIZE=1920x1080 ", "0000000005", "A 1920 × 1080 window"},
      {"Emberwake windowed 4:3", Choices(kEmberwake, kWindowed, {1024, 768}), {1920, 1080},
       kEmberwakeBase + "UMBRAVEL_WINDOW_SIZE=1024x768 ", "0000000003", "A 1024 × 768 window"},
      {"Emberwake fullscreen", Choices(kEmberwake, kFullscreen, {2560, 1440}), {2560, 1440},
       kEmberwakeBase + "UMBRAVEL_WINDOW_MODE=exclusive UMBRAVEL_WINDOW_SIZE=2560x1440 ",
       "0000000006", "Full screen at 2560 × 1440"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LaunchSettings s = MakeLaunchSettings(c.choices, c.desktop);
    EXPECT_EQ(Joined(s.environment), c.environment);
    // The code is one separate argument, leading zeros included, so it has to stay a string.
    EXPECT_EQ(s.command, (std::vector<std::string>{"/p/build_and_play.command", c.code}));
    EXPECT_EQ(s.description, c.description);
    EXPECT_TRUE(s.extra_environment.empty());
  }
}

// Smooth camera and colour lights are left alone and stay at 1, which shows that each switch
// drives its own variable. The window size comes from the default choices.
TEST_F(LaunchSettingsTest, EmberwakeCarriesTheSwitchesAndLanguage) {
  LaunchChoices c;
  c.sharp_interface = false;
  c.world_art = false;
  c.weather = false;
  c.soft_shadows = false;
  c.language = "pt-BR";
  EXPECT_EQ(Joined(MakeLaunchSettings(c, {1920, 1080}).environment),
            "UMBRAVEL_UI_SCALE=0 UMBRAVEL_WORLD_SCALE=0 UMBRAVEL_WEATHER_FX=0 "
            "UMBRAVEL_SMOOTH_CAMERA=1 UMBRAVEL_COLOR_LIGHTS=1 UMBRAVEL_SOFT_SHADOWS=0 "
            "UMBRAVEL_LANG=pt-BR UMBRAVEL_LAUNCHER_CONFIG=/p/launcher.ini "
            "UMBRAVEL_WINDOW_SIZE=1920x1080 ");
  // The Original edition ignores the switches and the language.
  c.edition = kOriginal;
  // The whole string must equal the base, so no window size may appear either: on a desktop 1080
  // high even 800 × 600 doubled, 1200 high, does not fit.
  EXPECT_EQ(Joined(MakeLaunchSettings(c, {1920, 1080}).environment), kOriginalBase);
}

// Duplicates and order survive in the text, which the borderless rows below depend on.
std::string Labels(const std::vector<Size>& sizes) {
  std::string text;
  for (Size s : sizes) text += SizeValue(s) + " ";
  return text;
}

// Emberwake keeps 1024x768 and 1366x768 even on a desktop too small for them, then adds the larger
// sizes that fit in both directions and the desktop's own size. Borderless has just two entries,
// 4:3 and the desktop, even when both are 1024x768. The Original list is the same on every desktop
// here.
TEST_F(LaunchSettingsTest, OfferedResolutionsFollowTheDesktop) {
  const struct {
    int edition, display;
    Size desktop;
    const char* offered;
  } cases[] = {
      {kEmberwake, kWindowed, {1280, 800}, "1024x768 1366x768 "},
      {kEmberwake, kWindowed, {1440, 900}, "1024x768 1366x768 1440x900 "},
      {kEmberwake, kWindowed, {1920, 1080}, "1024x768 1366x768 1600x900 1920x1080 "},
      {kEmberwake, kFullscreen, {1920, 1200}, "1024x768 1366x768 1600x900 1920x1080 1920x1200 "},
      {kEmberwake, kWindowed, {2560, 1440},
       "1024x768 1366x768 1600x900 1920x1080 2560x1440 "},
      {kEmberwake, kWindowed, {3840, 2160},
       "1024x768 1366x768 1600x900 1920x1080 2560x1440 3200x1800 3840x2160 "},
      {kEmberwake, kWindowed, {3440, 1440},  // wide: 3200x1800 does not fit in height
       "1024x768 1366x768 1600x900 1920x1080 2560x1440 3440x1440 "},
      {kEmberwake, kWindowed, {1366, 700}, "1024x768 1366x768 "},
      {kEmberwake, kWindowed, {800, 600}, "1024x768 1366x768 "},
      {kEmberwake, kBorderless, {2560, 1440}, "1024x768 2560x1440 "},
      {kEmberwake, kBorderless, {1024, 768}, "1024x768 1024x768 "},
      {kOriginal, kWindowed, {3840, 2160}, "800x600 1024x768 1366x768 "},
      {kOriginal, kBorderless, {1280, 800}, "800x600 1024x768 1366x768 "},
  };
  for (const auto& c : cases) {
    LaunchChoices choices = Choices(c.edition, c.display, {1024, 768});
    EXPECT_EQ(Labels(OfferedResolutions(choices, c.desktop)), c.offered)
        << "edition " << c.edition << ", display " << c.display << ", desktop "
        << SizeValue(c.desktop);
  }
}

// A saved size that is not offered drops to the largest offered one that fits inside it: 2000 ×
// 1000 becomes 1600 × 900, since 1920 × 1080 is too high. If none fits, the first is taken, as for
// 1280 × 720 in Emberwake. Borderless differs: 1920 × 1080 on a 1280 × 800 desktop stays saved as
// it is, while the index points to the desktop entry.
TEST_F(LaunchSettingsTest, SnapKeepsTheResolutionOffered) {
  const struct {
    int edition, display;
    Size saved, desktop, snapped;
    int index;
  } cases[] = {
      {kEmberwake, kWindowed, {1920, 1080}, {1280, 800}, {1366, 768}, 1},
      {kEmberwake, kWindowed, {1280, 720}, {1280, 800}, {1024, 768}, 0},
      {kEmberwake, kWindowed, {1600, 900}, {1920, 1080}, {1600, 900}, 2},
      {kEmberwake, kFullscreen, {2000, 1000}, {2560, 1440}, {1600, 900}, 2},
      {kEmberwake, kBorderless, {1920, 1080}, {1280, 800}, {1920, 1080}, 1},
      {kEmberwake, kBorderless, {1024, 768}, {1280, 800}, {1024, 768}, 0},
      {kOriginal, kWindowed, {1280, 1024}, {1920, 1080}, {1024, 768}, 1},
      {kOriginal, kWindowed, {1280, 720}, {1920, 1080}, {800, 600}, 0},
      {kOriginal, kFullscreen, {1366, 768}, {1920, 1080}, {1366, 768}, 2},
  };
  for (const auto& c : cases) {
    LaunchChoices choices = Choices(c.edition, c.display, c.saved);
    // Copied before the call, since SnapResolution changes the choices in place.
    const Size other = c.edition == kOriginal ? choices.emberwake_resolution
                                              : choices.original_resolution;
    // The returned index is the position in the offered list, and the call must come before the
    // checks on the stored sizes.
    EXPECT_EQ(SnapResolution(choices, c.desktop), c.index) << SizeValue(c.saved);
    EXPECT_EQ(choices.Resolution(), c.snapped) << SizeValue(c.saved);
    EXPECT_EQ(c.edition == kOriginal ? choices.emberwake_resolution : choices.original_resolution,
              other)
        << "the other edition's resolution must not change";
  }
}

}  // namespace
