#include "launcher/window/window_setup.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "launcher/log.h"
#include "launcher/window/art.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

TEST(WindowSizeFor, HalfTheDesktopAtLeast1280Within90Percent) {
  const struct {
    Size desktop, window;
  } cases[] = {
      {{1920, 1080}, {1280, 720}}, {{3840, 2160}, {1920, 1080}}, {{1024, 768}, {921, 518}},
      {{2560, 1080}, {1280, 720}}, {{1280, 800}, {1152, 648}},   {{2560, 1440}, {1280, 720}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowSizeFor(c.desktop), c.window) << SizeValue(c.desktop);
  }
}

// Real windows on a private X server.
class WindowTest : public testing_support::XvfbSuite {
 protected:
  static void SetUpTestSuite() {
    XvfbSuite::SetUpTestSuite();
    if (xvfb().ok()) {
      SDL_Init(SDL_INIT_VIDEO);
      TTF_Init();
    }
  }
  static void TearDownTestSuite() {
    TTF_Quit();
    SDL_Quit();
    XvfbSuite::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(xvfb().ok()) << xvfb().error();
    env_.Set("UMBRAVEL_LAUNCHER_ART", dir_ / "art");
    env_.Set("UMBRAVEL_HOME", dir_.path());
  }
  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
};

TEST_F(WindowTest, OpensBorderlessAtTheDerivedSizeAndLogsItsRenderer) {
  for (const Size desktop : {Size{1920, 1080}, Size{1280, 800}, Size{3840, 2160}}) {
    SCOPED_TRACE(SizeValue(desktop));
    Launcher launcher;
    launcher.desktop = desktop;
    ASSERT_TRUE(OpenWindow(launcher));
    const Uint32 flags = SDL_GetWindowFlags(launcher.window);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN) << "hidden until the first frame is drawn";
    int frames = 0;
    ::testing::internal::CaptureStderr();
    ShowWindow(launcher, [&] {
      ++frames;
      SDL_RenderPresent(launcher.renderer);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, 2);
    const Size expected = WindowSizeFor(desktop);
    EXPECT_TRUE(err.starts_with("launcher: window: " + SizeValue(expected) + ", renderer "))
        << err;
    EXPECT_TRUE(err.ends_with("\nlauncher: show\n")) << err;
    EXPECT_FALSE(SDL_GetWindowFlags(launcher.window) & SDL_WINDOW_HIDDEN);
    int w = 0, h = 0;
    SDL_GetWindowSize(launcher.window, &w, &h);
    EXPECT_EQ(Size(w, h), expected);
    ASSERT_NE(launcher.canvas, nullptr);
    EXPECT_FALSE(launcher.canvas->font_paths[kSans].empty());
    CloseWindow(launcher);
    EXPECT_EQ(launcher.window, nullptr);
  }
}

TEST_F(WindowTest, IconComesFromTheArtFolder) {
  testing_support::WriteText(dir_ / "art/placeholder", "");
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_EQ(IMG_SavePNG(icon, (dir_ / "art/icon.png").c_str()), 0);
  SDL_FreeSurface(icon);
  EXPECT_EQ(FindIcon(), dir_ / "art/icon.png");
  Launcher launcher;
  ASSERT_TRUE(OpenWindow(launcher));  // loads the icon; a broken one would only be skipped
}

}  // namespace
