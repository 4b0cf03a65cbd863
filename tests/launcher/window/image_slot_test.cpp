#include "launcher/window/image_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

// The exact area average, in doubles, written from the definition: a target pixel is the mean
// of the source area under it, each source pixel weighed by how much of it lies under, colour
// weighed by alpha.
void ExactMean(const SDL_Surface* src, int w, int h, int tx, int ty, double out[4]) {
  const double sx = static_cast<double>(src->w) / w, sy = static_cast<double>(src->h) / h;
  const double x0 = tx * sx, x1 = (tx + 1) * sx, y0 = ty * sy, y1 = (ty + 1) * sy;
  const int bytes = src->format->BytesPerPixel;
  double colour[3] = {0, 0, 0}, alpha = 0;
  for (int y = static_cast<int>(y0); y < src->h && y < y1; ++y) {
    const double cy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(x0); x < src->w && x < x1; ++x) {
      const double cover = cy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
      const auto* p = static_cast<const uint8_t*>(src->pixels) + y * src->pitch + x * bytes;
      const double a = bytes == 4 ? p[3] / 255.0 : 1.0;
      for (int c = 0; c < 3; ++c) colour[c] += cover * a * p[c];
      alpha += cover * a;
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = alpha > 0 ? colour[c] / alpha : 0;
  out[3] = alpha / (sx * sy) * 255;
}

SDL_Surface* Noise(int w, int h, Uint32 format, unsigned seed) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  std::mt19937 random(seed);
  const int bytes = s->format->BytesPerPixel;
  for (int y = 0; y < h; ++y) {
    auto* line = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < w * bytes; ++x) line[x] = static_cast<uint8_t>(random());
    if (bytes == 4) {  // runs of fully transparent and fully opaque pixels too
      for (int x = 0; x < w; x += 5) line[x * 4 + 3] = (y + x / 5) % 3 == 0 ? 0 : 255;
    }
  }
  return s;
}

// The fixed-point scaler against the exact mean, over shrinking and growing by whole and by
// awkward ratios, opaque pictures (RGB24, as JPEG loads) and translucent ones (RGBA32).
TEST(ScaleAreaAverage, StaysWithinOneStepOfTheExactMean) {
  const struct {
    int sw, sh, w, h;
    Uint32 format;
  } cases[] = {
      {4, 2, 2, 1, SDL_PIXELFORMAT_RGBA32},       {7, 5, 3, 2, SDL_PIXELFORMAT_RGBA32},
      {100, 61, 37, 23, SDL_PIXELFORMAT_RGBA32},  {64, 64, 64, 31, SDL_PIXELFORMAT_RGB24},
      {10, 40, 25, 7, SDL_PIXELFORMAT_RGBA32},    {1, 1, 3, 3, SDL_PIXELFORMAT_RGB24},
      {480, 270, 341, 192, SDL_PIXELFORMAT_RGB24}, {333, 101, 1, 1, SDL_PIXELFORMAT_RGBA32},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
    SDL_Surface* source = Noise(c.sw, c.sh, c.format, seed++);
    SDL_Surface* out = ScaleAreaAverage(source, c.w, c.h);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    int worst = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        double want[4];
        ExactMean(source, c.w, c.h, x, y, want);
        const auto* got = static_cast<const uint8_t*>(out->pixels) + y * out->pitch + x * 4;
        const int channels = got[3] == 0 ? 1 : 4;  // a transparent pixel's colour weighs nothing
        for (int k = 0; k < channels; ++k) {
          const int channel = (k + 3) % 4;  // alpha first
          const int miss = static_cast<int>(std::ceil(std::abs(got[channel] - want[channel]) - 0.5));
          worst = std::max(worst, miss);
        }
      }
    }
    EXPECT_LE(worst, 1);
    SDL_FreeSurface(out);
    SDL_FreeSurface(source);
  }
}

TEST(ScaleAreaAverage, RefusesEmptySizes) {
  SDL_Surface* source = Noise(4, 4, SDL_PIXELFORMAT_RGBA32, 9);
  EXPECT_EQ(ScaleAreaAverage(source, 0, 3), nullptr);
  EXPECT_EQ(ScaleAreaAverage(source, 3, -1), nullptr);
  EXPECT_EQ(ScaleAreaAverage(nullptr, 3, 3), nullptr);
  SDL_FreeSurface(source);
}

}  // namespace
