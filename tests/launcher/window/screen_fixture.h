// The main screen drawn off-screen into a small picture (scale 0.5), probed at design points
// and compared with reference pictures kept beside the tests. Set UMBRAVEL_UPDATE_REFERENCES=1
// to write new references after an intended change of the look.
#pragma once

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

inline uint32_t Hex(Colour c) { return Red(c) << 16 | Green(c) << 8 | Blue(c); }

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

