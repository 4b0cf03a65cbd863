#include "launcher/window/window_setup.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "launcher/log.h"
#include "launcher/window/art.h"
#include "launcher/window/canvas.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// SDL's GL renderer keeps a little for the textures it has drawn (two pixel formats; the
// launcher's own window runs keep it too, which is why the script tests turn the leak check off
// in the launcher). What the main thread allocates while it draws textures is not checked; the
// first frame's own thread still is.
using DrawingTextures = __lsan::ScopedDisabler;
#else
struct DrawingTextures {};
#endif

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
    {
      const DrawingTextures textures;
      ShowWindow(launcher, [&] {
        ++frames;
        SDL_RenderPresent(launcher.renderer);
      });
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, 1) << "the first frame is the one drawn while the renderer was made";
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

// Writes a picture of w x h with soft gradients and a hard edge: scaling it shows, and so does
// any difference in how it is scaled.
void WritePicture(const std::string& path, int w, int h) {
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch);
    for (int x = 0; x < w; ++x) {
      const Uint8 edge = x > w / 3 && y > h / 2 ? 200 : 0;
      row[x] = SDL_MapRGBA(picture->format, static_cast<Uint8>(x * 255 / w), static_cast<Uint8>(y * 255 / h), edge, 255);
    }
  }
  ASSERT_EQ(IMG_SavePNG(picture, path.c_str()), 0);
  SDL_FreeSurface(picture);
}

// The first frame is drawn aside with SDL's software renderer while the window's renderer is made;
// the window's own renderer then draws every frame after it. Both must show the same screen (the
// pictures, shapes and texts), or the window would change under the player's eyes once it is up.
// On a desktop of another size the window's first frame is drawn at the window's size.
TEST_F(WindowTest, TheFirstFrameDrawnAsideIsTheWindowsOwn) {
  std::filesystem::create_directories(dir_ / "art");
  WritePicture(dir_ / "art/bg.jpg", 1920, 1080);  // a PNG by its bytes: SDL_image reads either
  WritePicture(dir_ / "art/umbravel_logo.png", 600, 200);
  for (const Size desktop : {Size{1920, 1080}, Size{1280, 800}}) {
    SCOPED_TRACE(SizeValue(desktop));
    Launcher launcher;
    launcher.desktop = desktop;
    launcher.art.Start(FindBackground(""), FindLogo(), "", WindowSizeFor(desktop));
    ASSERT_TRUE(OpenWindow(launcher));
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> taken(launcher.first_frame.Take(),
                                                                     SDL_FreeSurface);
    SDL_Surface* const picture = taken.get();
    ASSERT_NE(picture, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(launcher.renderer, &w, &h), 0);
    ASSERT_EQ(Size(picture->w, picture->h), Size(w, h));
    ASSERT_NE(launcher.background.prepared, nullptr) << "kept for the window's own first frame";
    std::vector<Uint32> drawn(static_cast<size_t>(w) * h);
    {
      const DrawingTextures textures;
      launcher.Draw(false);
      ASSERT_EQ(SDL_RenderReadPixels(launcher.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                     drawn.data(), w * 4),
                0);
    }
    ASSERT_EQ(picture->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    // Blending rounds a little differently in the two renderers, and the edges of slanted
    // shapes may fall one pixel apart: a pixel matches when the window's own frame has one
    // within 8 levels of it at its place or next to it. A picture scaled or placed otherwise, a
    // text changed, missing or moved, or a shape elsewhere leaves hundreds unmatched or more.
    const auto at = [&](int x, int y) {
      return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) +
                                             y * picture->pitch)[x];
    };
    const auto close = [](Uint32 a, Uint32 b) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 8) {
          return false;
        }
      }
      return true;
    };
    size_t unmatched = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        bool matched = false;
        for (int dy = -1; dy <= 1 && !matched; ++dy) {
          for (int dx = -1; dx <= 1 && !matched; ++dx) {
            const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
            matched = close(at(x, y), drawn[static_cast<size_t>(ny) * w + nx]);
          }
        }
        unmatched += !matched;
      }
    }
    EXPECT_LE(unmatched, static_cast<size_t>(w) * h / 5000) << "of " << w * h << " pixels";

    // The picture itself reaches the window's renderer in place, every pixel within the same 8
    // levels (the window's GL frame does not keep every bit of every channel).
    std::vector<Uint32> copied(static_cast<size_t>(w) * h);
    {
      const DrawingTextures textures;
      ASSERT_TRUE(CopyPicture(launcher.renderer, SDL_DuplicateSurface(picture)));
      ASSERT_EQ(SDL_RenderReadPixels(launcher.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                     copied.data(), w * 4),
                0);
    }
    size_t changed = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        changed += !close(at(x, y), copied[static_cast<size_t>(y) * w + x]);
      }
    }
    EXPECT_EQ(changed, 0u);
  }
}

// A layer is drawn into its texture once and copied after; a new key draws it again, and so
// does a renderer that lost its textures. The window shows the layer's drawing every time.
TEST_F(WindowTest, ALayerIsDrawnOncePerKey) {
  Launcher launcher;
  ASSERT_TRUE(OpenWindow(launcher));
  SDL_Surface* unused = launcher.first_frame.Take();
  if (unused) SDL_FreeSurface(unused);
  Canvas& canvas = *launcher.canvas;
  SDL_Renderer* renderer = launcher.renderer;
  int draws = 0;
  const auto layer = [&](uint64_t key, Uint8 red) {
    canvas.Layer(key, [&] {
      ++draws;
      SDL_SetRenderDrawColor(renderer, red, 40, 60, 255);
      SDL_RenderClear(renderer);
    });
  };
  const auto shown_red = [&] {
    Uint32 pixel = 0;
    const SDL_Rect one{10, 10, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
    return static_cast<int>((pixel >> 16) & 255);
  };
  const DrawingTextures textures;
  const struct {
    uint64_t key;
    Uint8 red;  // what the drawing would paint now
    bool forget;
    int draws, shown;
  } steps[] = {
      {1, 200, false, 1, 200},  // first: drawn
      {1, 100, false, 1, 200},  // same key: the kept drawing, not the new colour
      {2, 100, false, 2, 100},  // new key: drawn again
      {2, 50, true, 3, 50},     // textures lost: drawn again
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.draws);
    if (step.forget) canvas.ForgetLayers();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    layer(step.key, step.red);
    EXPECT_EQ(draws, step.draws);
    EXPECT_EQ(shown_red(), step.shown);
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
