/*
 * Writes small generated pictures as PNGs into a temporary folder, has ArtLoader read them back,
 * and compares the result with the surfaces still in memory. Start is given the paths and the
 * target size, and Finish then fills three caller-owned slots, so the two are called in that
 * order. The second test leaves out one call or the other.
 */
#include "launcher/window/art_loader.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// x counts bytes, not pixels, and values wrap at 256: byte 40 of row 2 is 286, stored as 30. The
// caller frees the surface.
SDL_Surface* Gradient(int w, int h, Uint32 format) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  for (int y = 0; y < h; ++y) {
    auto* line = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < w * s->format->BytesPerPixel; ++x) line[x] = static_cast<uint8_t>(x * 7 + y * 3);
  }
  return s;
}

bool SamePixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
  // Only the visible bytes of a row count; pitch may add padding, which can differ between
  // surfaces.
  const int row = a->w * a->format->BytesPerPixel;
  for (int y = 0; y < a->h; ++y) {
    if (std::memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                    static_cast<const uint8_t*>(b->pixels) + y * b->pitch, row) != 0) {
      return false;
    }
  }
  return true;
}

TEST(ArtLoader, HandsOverThePicturesAndTheBackgroundScaledForTheFirstFrame) {
  testing_support::TempDir dir;
  const std::string background = dir / "bg.png", logo = dir / "logo.png";
  SDL_Surface* picture = Gradient(64, 48, SDL_PIXELFORMAT_RGB24);
  ASSERT_EQ(IMG_SavePNG(picture, background.c_str()), 0);
  SDL_Surface* mark = Gradient(10, 6, SDL_PIXELFORMAT_RGBA32);
  ASSERT_EQ(IMG_SavePNG(mark, logo.c_str()), 0);
  SDL_FreeSurface(mark);

  ImageSlot bg, lg, emblem;
  emblem.surface = Gradient(4, 4, SDL_PIXELFORMAT_RGBA32);  // a picture that fails keeps this
  SDL_Surface* kept = emblem.surface;
  ArtLoader loader;
  loader.Start(background, logo, dir / "missing.png", {32, 32});
  loader.Finish(bg, lg, emblem);

  ASSERT_TRUE(bg.Drawable());
  EXPECT_TRUE(SamePixels(bg.surface, picture)) << "the picture as it was written";
  ASSERT_TRUE(lg.Drawable());
  EXPECT_EQ(lg.surface->w, 10);
  EXPECT_EQ(emblem.surface, kept);
  // Covering 32 x 32 takes 43 x 32 of a 64 x 48 picture, scaled as drawing would scale it.
  EXPECT_EQ(CoverSize({64, 48}, {32, 32}), (Size{43, 32}));
  ASSERT_NE(bg.prepared, nullptr);
  // The larger ratio, 32/48, decides the cover size: 64 * 2/3 is 42.7, which becomes 43.
  SDL_Surface* scaled = ScaleAreaAverage(bg.surface, 43, 32);
  EXPECT_TRUE(SamePixels(bg.prepared, scaled));
  SDL_FreeSurface(scaled);

  loader.Finish(bg, lg, emblem);  // a second call changes nothing
  EXPECT_NE(bg.prepared, nullptr);
  SDL_FreeSurface(picture);
}

TEST(ArtLoader, AnUnfinishedLoadIsJoinedAndFreedAndFinishWithoutStartDoesNothing) {
  testing_support::TempDir dir;
  SDL_Surface* picture = Gradient(64, 48, SDL_PIXELFORMAT_RGB24);
  ASSERT_EQ(IMG_SavePNG(picture, (dir / "bg.png").c_str()), 0);
  SDL_FreeSurface(picture);
  {
    // The inner scope runs the destructor with Finish never called.
    ArtLoader loader;
    loader.Start(dir / "bg.png", "", "", {16, 16});
  }  // the sanitizer's leak check sees whether the surfaces were freed
  ArtLoader idle;
  ImageSlot a, b, c;
  idle.Finish(a, b, c);
  EXPECT_EQ(a.surface, nullptr);
}

}  // namespace
