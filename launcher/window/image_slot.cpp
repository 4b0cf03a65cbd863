#include "launcher/window/image_slot.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Premultiplied RGBA in floats: the form in which averaging colours is correct.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
};

// Averages `count` source samples of `line` (read with `at`) into `target` samples, each the
// mean of the source interval it covers, weighted by how much of each source pixel it covers.
template <typename Read, typename Write>
void AverageLine(int source_count, int target_count, Read at, Write put) {
  const double step = static_cast<double>(source_count) / target_count;
  for (int t = 0; t < target_count; ++t) {
    const double begin = t * step, end = (t + 1) * step;
    Pixel sum;
    for (int s = static_cast<int>(begin); s < source_count && s < end; ++s) {
      const double cover = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      const Pixel p = at(s);
      const float w = static_cast<float>(cover);
      sum.r += p.r * w;
      sum.g += p.g * w;
      sum.b += p.b * w;
      sum.a += p.a * w;
    }
    const float inv = static_cast<float>(1.0 / step);
    put(t, Pixel{sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv});
  }
}

uint8_t Channel(float premultiplied, float alpha) {
  const float value = alpha > 0 ? premultiplied / alpha * 255.0f : 0.0f;
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

ImageSlot::~ImageSlot() {
  DropTexture();
  if (surface) SDL_FreeSurface(surface);
}

void ImageSlot::DropTexture() {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
  width = height = 0;
}

void LoadImage(ImageSlot& slot, const std::string& path) {
  if (path.empty()) return;
  if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
    if (slot.surface) SDL_FreeSurface(slot.surface);
    slot.DropTexture();
    slot.surface = loaded;
  }
}

SDL_Surface* ScaleAreaAverage(SDL_Surface* source, int w, int h) {
  SDL_Surface* src = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_RGBA32, 0);
  if (!src || w <= 0 || h <= 0) {
    if (src) SDL_FreeSurface(src);
    return nullptr;
  }
  const int sw = src->w, sh = src->h;
  std::vector<Pixel> rows(static_cast<size_t>(w) * sh);  // after the pass along rows
  for (int y = 0; y < sh; ++y) {
    const auto* line = static_cast<const uint8_t*>(src->pixels) + y * src->pitch;
    AverageLine(
        sw, w,
        [&](int x) {
          const uint8_t* p = line + x * 4;
          const float a = p[3] / 255.0f;
          return Pixel{p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a};
        },
        [&](int x, Pixel p) { rows[static_cast<size_t>(y) * w + x] = p; });
  }
  SDL_FreeSurface(src);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) return nullptr;
  for (int x = 0; x < w; ++x) {
    AverageLine(
        sh, h, [&](int y) { return rows[static_cast<size_t>(y) * w + x]; },
        [&](int y, Pixel p) {
          uint8_t* q = static_cast<uint8_t*>(out->pixels) + y * out->pitch + x * 4;
          q[0] = Channel(p.r, p.a);
          q[1] = Channel(p.g, p.a);
          q[2] = Channel(p.b, p.a);
          q[3] = static_cast<uint8_t>(std::clamp(std::lround(p.a * 255.0f), 0L, 255L));
        });
  }
  return out;
}
