// The main screen drawn off-screen (CaptureScreen) in its states, checked by pixel probes at the
// element rectangles and against reference pictures kept beside this file. Set
// UMBRAVEL_UPDATE_REFERENCES=1 to write new references after an intended change of the look.

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "lang/lang.h"
#include "launcher/window/capture.h"
#include "launcher/window/launcher.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

uint32_t Hex(Colour c) { return Red(c) << 16 | Green(c) << 8 | Blue(c); }

namespace {

using namespace palette;

class ScreenTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 683, kHeight = 384;  // scale 0.5: small references

  void SetUp() override {
    ASSERT_EQ(TTF_Init(), 0);
    env_.Set("UMBRAVEL_LAUNCHER_ART", dir_ / "art");
    env_.Set("UMBRAVEL_HOME", dir_ / "home");
    env_.Set("UMBRAVEL_PACKAGE_ROOT", dir_ / "package");
    env_.Unset("UMBRAVEL_LANG_TEST");
    Lang::SetCurrent("en");
    launcher_.desktop = {1920, 1080};
  }
  void TearDown() override {
    if (picture_) SDL_FreeSurface(picture_);
    Lang::SetCurrent("en");
    TTF_Quit();
  }

  // Draws the launcher's state and keeps the picture for probing.
  void Capture(const std::string& hover = "") {
    const std::string path = dir_ / "capture.png";
    ASSERT_EQ(CaptureScreen(launcher_, path, kWidth, kHeight, hover), 0);
    if (picture_) SDL_FreeSurface(picture_);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    picture_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
  }

  // The colour at a design point, as 0xRRGGBB.
  uint32_t At(float x, float y) const {
    const int px = static_cast<int>(x / 2), py = static_cast<int>(y / 2);
    const auto* p = static_cast<const uint8_t*>(picture_->pixels) + py * picture_->pitch + px * 4;
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  static int RedOf(uint32_t c) { return static_cast<int>(c >> 16); }

  // Compares the picture with the reference of that name: at most 0.05 % of the pixels may
  // differ by more than 24 in a channel (font rasterisers differ in their last bits).
  void MatchesReference(const std::string& name) {
    const std::string reference = std::string(UMBRAVEL_TEST_REFERENCES) + "/" + name + ".png";
    if (const char* update = std::getenv("UMBRAVEL_UPDATE_REFERENCES"); update && *update == '1') {
      IMG_SavePNG(picture_, reference.c_str());
      return;
    }
    SDL_Surface* loaded = IMG_Load(reference.c_str());
    ASSERT_NE(loaded, nullptr) << "no reference " << reference;
    SDL_Surface* expected = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(expected->w, picture_->w);
    ASSERT_EQ(expected->h, picture_->h);
    int differing = 0;
    for (int y = 0; y < expected->h; ++y) {
      const auto* a = static_cast<const uint8_t*>(expected->pixels) + y * expected->pitch;
      const auto* b = static_cast<const uint8_t*>(picture_->pixels) + y * picture_->pitch;
      for (int x = 0; x < expected->w * 4; ++x) {
        if (std::abs(a[x] - b[x]) > 24) {
          ++differing;
          x += 3 - x % 4;  // one count per pixel
        }
      }
    }
    SDL_FreeSurface(expected);
    EXPECT_LE(differing, kWidth * kHeight / 2000) << name << ": " << differing << " pixels differ";
  }

  void WriteLogo(int w, int h) {
    std::filesystem::create_directories(dir_ / "art");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 201, 164, 92, 255));
    IMG_SavePNG(s, (dir_ / "art/umbravel_logo.png").c_str());
    SDL_FreeSurface(s);
    LoadImage(launcher_.logo, dir_ / "art/umbravel_logo.png");
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  Launcher launcher_;
  SDL_Surface* picture_ = nullptr;
};

TEST_F(ScreenTest, DefaultWithoutAnyArt) {
  Capture();
  EXPECT_EQ(At(100, 100), Hex(kNight)) << "the dark base colour where the background would be";
  EXPECT_EQ(launcher_.rects[kVersionRow].y, 250) << "no logo: s = 0";
  EXPECT_GT(RedOf(At(1182, 662)), 120) << "the Start button's crimson";
  EXPECT_EQ(At(906, 400), Hex(kGold)) << "the panel's frame";
  MatchesReference("default");
}

TEST_F(ScreenTest, TallLogoMovesEverythingDown) {
  WriteLogo(100, 200);
  Capture();
  EXPECT_FLOAT_EQ(launcher_.rects[kLogo].h, 105);
  EXPECT_FLOAT_EQ(launcher_.rects[kLogo].w, 52.5f);
  EXPECT_EQ(launcher_.rects[kVersionRow].y, 266);
  EXPECT_EQ(At(1116, 120), Hex(kGold)) << "the logo picture";
  MatchesReference("tall_logo");
}

TEST_F(ScreenTest, AdvancedFoldOpen) {
  launcher_.choices.advanced = true;
  launcher_.choices.weather = false;
  Capture();
  EXPECT_EQ(launcher_.rects[kStatusLine].y, 426);
  EXPECT_EQ(launcher_.rects[kFirstSwitch].y, 492);
  EXPECT_EQ(launcher_.rects[kFirstSwitch + 5].y + 30, 586);
  EXPECT_GT(RedOf(At(941, 507)), 180) << "4K world art is on: its scarlet diamond";
  EXPECT_LT(RedOf(At(1123, 507)), 60) << "weather effects is off: an empty well";
  MatchesReference("advanced");
}

TEST_F(ScreenTest, EachListOpensBelowItsAnchor) {
  launcher_.desktop = {3840, 2160};
  for (int list : {kVersionList, kResolutionList, kDisplayList, kLanguageList}) {
    SCOPED_TRACE(list);
    launcher_.open_list = list;
    Capture();
    const Rect anchor = list == kLanguageList ? launcher_.rects[kLanguageSelector]
                                              : launcher_.rects[kVersionRow + list];
    const Rect& box = launcher_.rects[kListBox];
    EXPECT_FLOAT_EQ(box.y, anchor.y + anchor.h + 4);
    EXPECT_FLOAT_EQ(box.x, anchor.x);
    EXPECT_FLOAT_EQ(box.w, anchor.w);
    EXPECT_EQ(launcher_.list_rows.size(), launcher_.OptionLabels(list).size());
    EXPECT_EQ(At(box.x + 1, box.y + box.h / 2), Hex(kGold)) << "the list's outline";
  }
  EXPECT_EQ(launcher_.rects[kListBox].x, 1090) << "the language list hangs below its selector";
  MatchesReference("language_list");
}

TEST_F(ScreenTest, HoveredListRowIsMarked) {
  launcher_.open_list = kDisplayList;
  Capture("option");
  const Rect& row = launcher_.list_rows[1];
  EXPECT_EQ(At(row.x, row.y + row.h / 2), Hex(kPaleGold)) << "the hovered row's bar";
}

TEST_F(ScreenTest, OriginalWarningDimsEverythingBehindIt) {
  Capture();
  const uint32_t before = At(1182, 662);  // the Start button
  launcher_.warning_shown = true;
  Capture("stay");
  EXPECT_LT(RedOf(At(1182, 662)), RedOf(before) / 2) << "dimmed behind the dialog";
  EXPECT_EQ(At(403, 384), Hex(kGold)) << "the warning's frame";
  EXPECT_GT(RedOf(At(700, 452)), 180) << "Stay on Emberwake, hovered: scarlet at the top";
  MatchesReference("warning");
}

TEST_F(ScreenTest, OriginalNoticeOnlyForARunThatStartedInOriginal) {
  launcher_.choices.edition = kOriginal;
  Capture();
  EXPECT_EQ(launcher_.rects[kNoticeBox].h, 0) << "not started in Original";
  launcher_.started_in_original = true;
  Capture("switch");
  const Rect& box = launcher_.rects[kNoticeBox];
  EXPECT_EQ(box.y, 511);
  EXPECT_EQ(box.h, 62);
  EXPECT_EQ(At(box.x + 1, box.y + 30), Hex(kUmber)) << "the notice's outline";
  MatchesReference("notice");
  launcher_.left_original = true;
  Capture();
  EXPECT_EQ(launcher_.rects[kNoticeBox].h, 0) << "hidden once the player left Original";
}

TEST_F(ScreenTest, PseudoLanguagesShrinkAndCutInsteadOfOverflowing) {
  for (const char* code : {"xx", "xx-cjk"}) {
    SCOPED_TRACE(code);
    Lang::SetCurrent(code);
    env_.Set("UMBRAVEL_TEXT_OVERFLOW", "1");
    ::testing::internal::CaptureStderr();
    Capture();
    const std::string report = ::testing::internal::GetCapturedStderr();
    // The right edge beyond the panel stays untouched by text: nothing spills out of a box.
    for (float y = 60; y < 720; y += 2) EXPECT_LT(RedOf(At(1340, y)), 40) << y;
    MatchesReference(std::string("pseudo_") + code);
    if (!report.empty()) std::printf("%s", report.c_str());  // for the overflow list
  }
}

}  // namespace
