// The window on a display of two pixels a point, as every Mac's is: a private weston whose
// output has a scale of 2. The window's own frame must be drawn at its pixel size (texts
// rasterised at that size, not drawn at points and scaled up), every element where the layout
// puts it; the pointer's positions, which come in points, must hit the element under them; and
// the first frame, drawn aside before the renderer exists, must have the renderer's size.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "launcher/window/art.h"
#include "launcher/window/launcher.h"
#include "launcher/window/window_setup.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weston.h"

namespace {

using testing_support::ReadText;

// A picture's pixels as 0xAARRGGBB.
struct Picture {
  int width = 0, height = 0;
  std::vector<Uint32> pixels;
  Uint32 At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture FromSurface(SDL_Surface* surface) {
  Picture picture;
  SDL_Surface* argb = surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)
                              : nullptr;
  if (!argb) return picture;
  picture.width = argb->w;
  picture.height = argb->h;
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                      y * argb->pitch);
    picture.pixels.insert(picture.pixels.end(), row, row + argb->w);
  }
  SDL_FreeSurface(argb);
  return picture;
}

Picture Load(const std::string& path) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  Picture picture = FromSurface(loaded);
  if (loaded) SDL_FreeSurface(loaded);
  return picture;
}

// Each pixel as a block of 2 x 2: what a window drawn at its size in points shows on a display
// of two pixels a point.
Picture Doubled(const Picture& small) {
  Picture big{small.width * 2, small.height * 2, {}};
  big.pixels.resize(static_cast<size_t>(big.width) * big.height);
  for (int y = 0; y < big.height; ++y) {
    for (int x = 0; x < big.width; ++x) {
      big.pixels[static_cast<size_t>(y) * big.width + x] = small.At(x / 2, y / 2);
    }
  }
  return big;
}

// The pixels of `a` (of b's size) that `b` has no pixel within 8 levels of, at their place or
// next to it. Two renderers blend and round a little differently, and a slanted edge may fall a
// pixel apart; a text drawn at another size, or anything moved, leaves far more unmatched.
size_t Unmatched(const Picture& a, const Picture& b) {
  const auto close = [](Uint32 p, Uint32 q) {
    for (int shift : {0, 8, 16}) {
      const int p_level = static_cast<int>((p >> shift) & 255);
      if (std::abs(p_level - static_cast<int>((q >> shift) & 255)) > 8) return false;
    }
    return true;
  };
  size_t unmatched = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool matched = close(a.At(x, y), b.At(x, y));
      for (int dy = -1; dy <= 1 && !matched; ++dy) {
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          matched = close(a.At(x, y), b.At(std::clamp(x + dx, 0, a.width - 1),
                                           std::clamp(y + dy, 0, a.height - 1)));
        }
      }
      unmatched += !matched;
    }
  }
  return unmatched;
}

class HighDensityTest : public testing_support::WestonSuite {
 protected:
  // The window of the output's desktop, in points, and its frame in pixels.
  static constexpr Size kWindow{1280, 720}, kFrame{2560, 1440};

  void SetUp() override {
    ASSERT_TRUE(weston().ok()) << weston().error();
    ASSERT_EQ(WindowSizeFor({kPointsWide, kPointsHigh}), kWindow);
    ASSERT_TRUE(testing_support::MakeDemoPackage(root()));
    env_ = testing_support::BaseEnv(dir_ / "home");
    env_["UMBRAVEL_PACKAGE_ROOT"] = root();
    // As in the script tests: what SDL's client libraries keep is reported from modules no
    // suppression can name. These runs check behaviour.
    env_["ASAN_OPTIONS"] = "detect_leaks=0";
    weston().AddClientEnv(env_);
  }
  std::string root() const { return dir_ / "package"; }
  std::string Choices() const { return ReadText(root() + "/launcher.ini"); }
  bool Has(const std::string& line) const {
    return Choices().find(line + "\n") != std::string::npos;
  }
  testing_support::ProcessResult RunLauncher(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{testing_support::LauncherExe()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::RunProcess(argv, env_, dir_.path(), 60);
  }

  testing_support::TempDir dir_;
  std::map<std::string, std::string> env_;
};

// The window's frame, read back from its renderer, is the picture a capture draws at the same
// pixel size; the same screen drawn at its size in points and doubled is not.
TEST_F(HighDensityTest, TheWindowDrawsAtItsPixelSize) {
  const std::string frame_path = dir_ / "frame.png";
  const auto run =
      RunLauncher({"--script", "waitfor:offline; capture:" + frame_path + "; key:escape"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("launcher: window: " + SizeValue(kWindow) + ", renderer "),
            std::string::npos)
      << "a window of the output's desktop in points\n" << run.err;
  const Picture frame = Load(frame_path);
  ASSERT_EQ(SizeValue({frame.width, frame.height}), SizeValue(kFrame))
      << "the frame has the window's pixels";

  const std::string desktop = SizeValue({kPointsWide, kPointsHigh});
  for (const Size size : {kFrame, kWindow}) {
    const auto capture = RunLauncher({"--capture", dir_ / (SizeValue(size) + ".png"), "--size",
                                      SizeValue(size), "--desktop", desktop});
    ASSERT_EQ(capture.status, 0) << capture.err;
  }
  const Picture same = Load(dir_ / (SizeValue(kFrame) + ".png"));
  const Picture doubled = Doubled(Load(dir_ / (SizeValue(kWindow) + ".png")));
  const size_t pixels = static_cast<size_t>(kFrame.width) * kFrame.height;
  EXPECT_LE(Unmatched(frame, same), pixels / 5000) << "of " << pixels << " pixels";
  EXPECT_GT(Unmatched(frame, doubled), pixels / 500)
      << "texts and edges drawn at points and doubled are told apart from the frame";
}

// Every scripted click hits its element at the place the layout gives it, here in pixels, and
// the window turns that place into points the way SDL reports a pointer's.
TEST_F(HighDensityTest, ScriptedClicksLandOnTheirElements) {
  // The escapes end a window whose Quit click missed, rather than leaving it to the time limit.
  const auto run = RunLauncher({"--script",
                                "advanced; check:1; check:5; display; option:2; resolution; "
                                "option:0; version; option:1; warnoriginal; quit; key:escape; "
                                "key:escape"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("failed"), std::string::npos) << run.err;
  for (const char* line : {"advanced=1", "weather=0", "soft_shadows=0", "world_art=1",
                           "display=fullscreen", "version=original"}) {
    EXPECT_TRUE(Has(line)) << line << "\n" << Choices();
  }
  EXPECT_TRUE(Has("emberwake_resolution=1024x768")) << Choices();
}

// A pointer's click, in points as SDL reports it, on the Advanced fold opens it. Taken as pixels,
// it would land on the backdrop, about half-way to the window's top left, and do nothing.
TEST_F(HighDensityTest, PointerPositionsAreTakenInPoints) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
    unsetenv("DISPLAY");
    // The fold is placed here before the window loads its pictures: a logo would move it.
    if (!FindLogo().empty()) _exit(98);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) _exit(99);
    int status = 0;
    {
      Launcher launcher;
      launcher.desktop = {kPointsWide, kPointsHigh};
      launcher.Layout();
      const Rect& fold = launcher.rects[kAdvancedFold];
      const Canvas points(nullptr, kWindow.width, kWindow.height);
      const int x = static_cast<int>(points.PixelX(fold.x + fold.w / 2));
      const int y = static_cast<int>(points.PixelY(fold.y + fold.h / 2));
      for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.button.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
      }
      status = launcher.Run("key:escape");  // once the queued click has been handled
    }
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "98: the package has a logo; 99: SDL did not start";
  EXPECT_TRUE(Has("advanced=1")) << "the click missed the fold\n" << Choices();
}

// In a child on the compositor: the window of the output's desktop, its first frame drawn aside
// at the renderer's pixel size and matching the window's own drawing, which is accepted as the
// window's first frame.
void CheckFirstFrame() {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_EQ(TTF_Init(), 0);
  Launcher launcher;
  SDL_DisplayMode mode{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  launcher.desktop = {mode.w, mode.h};
  const Size window = WindowSizeFor(launcher.desktop);
  launcher.art.Start(FindBackground(""), FindLogo(), "", window);
  ASSERT_TRUE(OpenWindow(launcher));
  const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> taken(launcher.first_frame.Take(),
                                                                   SDL_FreeSurface);
  ASSERT_NE(taken, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(launcher.window, &w, &h);
  EXPECT_EQ(SizeValue({w, h}), SizeValue(window));
  ASSERT_EQ(SDL_GetRendererOutputSize(launcher.renderer, &w, &h), 0);
  EXPECT_EQ(SizeValue({w, h}), SizeValue({window.width * 2, window.height * 2}))
      << "two pixels a point";
  ASSERT_EQ(SizeValue({taken->w, taken->h}), SizeValue({w, h}))
      << "the first frame has the renderer's pixels";
  launcher.Draw(false);
  Picture drawn{w, h, std::vector<Uint32>(static_cast<size_t>(w) * h)};
  ASSERT_EQ(SDL_RenderReadPixels(launcher.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                 drawn.pixels.data(), w * 4),
            0);
  const Picture first = FromSurface(taken.get());
  EXPECT_LE(Unmatched(first, drawn), static_cast<size_t>(w) * h / 5000) << "of " << w * h;
  EXPECT_TRUE(CopyPicture(launcher.renderer, SDL_DuplicateSurface(taken.get())))
      << "the window takes it as its first frame";
}

TEST_F(HighDensityTest, TheFirstFrameHasTheRenderersPixels) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
    unsetenv("DISPLAY");
    CheckFirstFrame();
    std::fflush(stdout);  // the failures gtest printed; _exit flushes nothing
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

}  // namespace
