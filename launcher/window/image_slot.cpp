#include "launcher/window/image_slot.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Weights are fixed-point with 14 fraction bits: a 16-bit sample times a whole weight (2^14)
// still fits in 32 bits, and a sum of weights is exactly 2^14, so sums never overflow either.
constexpr int kWeightBits = 14;
constexpr uint32_t kWholeWeight = 1u << kWeightBits;
constexpr uint32_t kHalfWeight = kWholeWeight / 2;

// For each target sample along one axis: the source samples it covers and how much of each.
// Target t covers [t * source, (t + 1) * source) and source s covers [s * target,
// (s + 1) * target), in units of 1 / target of a source sample, so every coverage is a whole
// number and they sum to `source`. Weights come from rounding the running sum, so they sum to
// exactly 2^14 per target.
struct Taps {
  std::vector<int> first;          // per target: the first source sample
  std::vector<int> offset;         // per target: where its weights start; one extra at the end
  std::vector<uint16_t> weights;

  int Count(int t) const { return offset[Index(t) + 1] - offset[Index(t)]; }
  const uint16_t* Weights(int t) const { return weights.data() + offset[Index(t)]; }
  static size_t Index(int t) { return static_cast<size_t>(t); }
};

Taps MakeTaps(int source, int target) {
  Taps taps;
  taps.first.reserve(static_cast<size_t>(target));
  taps.offset.reserve(static_cast<size_t>(target) + 1);
  const int64_t src = source, tgt = target;
  for (int64_t t = 0; t < tgt; ++t) {
    const int64_t begin = t * src, end = (t + 1) * src;
    const int64_t s_first = begin / tgt, s_last = (end - 1) / tgt;
    taps.first.push_back(static_cast<int>(s_first));
    taps.offset.push_back(static_cast<int>(taps.weights.size()));
    int64_t covered = 0, given = 0;
    for (int64_t s = s_first; s <= s_last; ++s) {
      covered += std::min((s + 1) * tgt, end) - std::max(s * tgt, begin);
      const int64_t upto = (covered * kWholeWeight + src / 2) / src;
      taps.weights.push_back(static_cast<uint16_t>(upto - given));
      given = upto;
    }
  }
  taps.offset.push_back(static_cast<int>(taps.weights.size()));
  return taps;
}

// One source row as 16-bit premultiplied samples, R G B A: colour times alpha, alpha times 255,
// so that averaging weighs a transparent pixel's colour by nothing. `bytes` is 3 (RGB24,
// opaque) or 4 (RGBA32).
void ExpandRow(const uint8_t* line, int width, int bytes, uint16_t* out) {
  for (int x = 0; x < width; ++x, line += bytes, out += 4) {
    const uint32_t a = bytes == 4 ? line[3] : 255;
    out[0] = static_cast<uint16_t>(line[0] * a);
    out[1] = static_cast<uint16_t>(line[1] * a);
    out[2] = static_cast<uint16_t>(line[2] * a);
    out[3] = static_cast<uint16_t>(a * 255);
  }
}

// The pass along a row: `source` expanded samples to taps.first.size() samples.
void ShrinkRow(const uint16_t* source, const Taps& taps, uint16_t* out) {
  const int width = static_cast<int>(taps.first.size());
  for (int x = 0; x < width; ++x, out += 4) {
    const uint16_t* in = source + static_cast<size_t>(taps.first[static_cast<size_t>(x)]) * 4;
    const uint16_t* weight = taps.Weights(x);
    uint32_t sum[4] = {kHalfWeight, kHalfWeight, kHalfWeight, kHalfWeight};
    for (int k = taps.Count(x); k > 0; --k, ++weight, in += 4) {
      for (int c = 0; c < 4; ++c) sum[c] += *weight * uint32_t{in[c]};
    }
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(sum[c] >> kWeightBits);
  }
}

// Back from premultiplied 16-bit sums to 8-bit RGBA.
void StoreRow(const uint32_t* sums, int width, uint8_t* out) {
  for (int x = 0; x < width; ++x, sums += 4, out += 4) {
    uint32_t v[4];
    for (int c = 0; c < 4; ++c) v[c] = (sums[c] + kHalfWeight) >> kWeightBits;
    const uint32_t alpha = v[3];  // 0 .. 255 * 255
    out[3] = static_cast<uint8_t>((alpha + 127) / 255);
    if (alpha == 255 * 255) {  // opaque: the common case, no division by a variable
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((v[c] + 127) / 255);
    } else if (alpha == 0) {
      out[0] = out[1] = out[2] = 0;
    } else {
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(std::min<uint32_t>((v[c] * 255 + alpha / 2) / alpha, 255));
      }
    }
  }
}

}  // namespace

ImageSlot::~ImageSlot() {
  DropTexture();
  if (surface) SDL_FreeSurface(surface);
  if (prepared) SDL_FreeSurface(prepared);
}

void ImageSlot::DropTexture() {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
  width = height = 0;
}

void ImageSlot::Replace(SDL_Surface* picture) {
  DropTexture();
  if (surface) SDL_FreeSurface(surface);
  if (prepared) SDL_FreeSurface(prepared);
  prepared = nullptr;
  surface = picture;
  ++generation;
}

void LoadImage(ImageSlot& slot, const std::string& path) {
  if (path.empty()) return;
  if (SDL_Surface* loaded = IMG_Load(path.c_str())) slot.Replace(loaded);
}

Size CoverSize(Size picture, Size output) {
  const float pw = static_cast<float>(picture.width), ph = static_cast<float>(picture.height);
  const float f = std::max(static_cast<float>(output.width) / pw,
                           static_cast<float>(output.height) / ph);
  return {static_cast<int>(std::lround(std::ceil(f * pw))),
          static_cast<int>(std::lround(std::ceil(f * ph)))};
}

SDL_Surface* ScaleAreaAverage(SDL_Surface* source, int w, int h) {
  if (!source || w <= 0 || h <= 0 || source->w <= 0 || source->h <= 0) return nullptr;
  // RGB24 (how JPEG pictures load) and RGBA32 are read as they are; anything else is converted.
  SDL_Surface* converted = nullptr;
  const Uint32 format = source->format->format;
  if (format != SDL_PIXELFORMAT_RGB24 && format != SDL_PIXELFORMAT_RGBA32) {
    converted = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_RGBA32, 0);
    if (!converted) return nullptr;
  }
  const SDL_Surface* src = converted ? converted : source;
  const int bytes = src->format->BytesPerPixel;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) {
    if (converted) SDL_FreeSurface(converted);
    return nullptr;
  }
  const int sw = src->w, sh = src->h;
  const Taps across = MakeTaps(sw, w), down = MakeTaps(sh, h);
  // Each target row needs the shrunk rows of the source rows it covers; consecutive target rows
  // share at most the row between them, so one shrunk row is kept for the next target row.
  std::vector<uint16_t> expanded(static_cast<size_t>(sw) * 4), shrunk(static_cast<size_t>(w) * 4);
  std::vector<uint32_t> sums(static_cast<size_t>(w) * 4);
  int shrunk_row = -1;
  for (int y = 0; y < h; ++y) {
    std::fill_n(sums.data(), static_cast<size_t>(w) * 4, 0u);
    const uint16_t* weight = down.Weights(y);
    for (int k = 0; k < down.Count(y); ++k) {
      const int row = down.first[static_cast<size_t>(y)] + k;
      if (row != shrunk_row) {
        const auto* line =
            static_cast<const uint8_t*>(src->pixels) + static_cast<size_t>(row) * src->pitch;
        ExpandRow(line, sw, bytes, expanded.data());
        ShrinkRow(expanded.data(), across, shrunk.data());
        shrunk_row = row;
      }
      const uint32_t wv = weight[k];
      for (size_t i = 0; i < static_cast<size_t>(w) * 4; ++i) sums[i] += wv * shrunk[i];
    }
    auto* out_line = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * out->pitch;
    StoreRow(sums.data(), w, out_line);
  }
  if (converted) SDL_FreeSurface(converted);
  return out;
}
