// A Canvas drawing into a memory surface through SDL's software renderer, with the system's
// fonts: window code tested without a window. Pixels are read back with Probe.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "launcher/window/art.h"
#include "launcher/window/canvas.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(1366, 768); }
  void TearDown() override {
    // UMBRAVEL_TEST_PICTURES=folder keeps each test's drawing as a PNG, for a person to look at.
    if (const char* folder = std::getenv("UMBRAVEL_TEST_PICTURES"); folder && surface_) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      IMG_SavePNG(surface_, (std::string(folder) + "/" + info->name() + ".png").c_str());
    }
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    TTF_Quit();
  }

  // A fresh canvas on a w x h surface cleared to black. No art folder, no game data: the fonts
  // are the system's Noto faces.
  void Make(int w, int h) {
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (!TTF_WasInit()) {
      ASSERT_EQ(TTF_Init(), 0);
    }
    env_.Set("UMBRAVEL_LAUNCHER_ART", home_ / "art");
    env_.Set("UMBRAVEL_HOME", home_.path());
    env_.Unset("UMBRAVEL_PACKAGE_ROOT");
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    canvas_ = std::make_unique<Canvas>(renderer_, w, h);
    LoadFonts(*canvas_);
  }

  // The colour at a pixel, as 0xRRGGBB.
  uint32_t Probe(int x, int y) const {
    const auto* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  static uint32_t Hex(Colour c) { return Red(c) << 16 | Green(c) << 8 | Blue(c); }

  // Whether any pixel inside the rectangle differs from black.
  bool Painted(int x, int y, int w, int h) const {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) {
        if (Probe(i, j) != 0) return true;
      }
    }
    return false;
  }

  testing_support::TempDir home_;
  testing_support::ScopedEnv env_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
};
