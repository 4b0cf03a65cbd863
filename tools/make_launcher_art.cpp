// make_launcher_art FOLDER [SERIF_FONT]: paints the launcher's own art into FOLDER:
//   bg.jpg             1920 x 1080: a night valley lit by embers, a far citadel on its ridge
//   umbravel_logo.png  the UMBRAVEL wordmark in gold on transparency
//   icon.png           256 x 256: the ember emblem (window icon, and the panel's faint emblem)
// Everything is procedural, so the art is reproducible and its source is this file. The
// wordmark uses SERIF_FONT (the bold instance of the variable Cinzel when given, else Noto
// Serif Bold).

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Channels are nominally 0..1, but adding light can push them higher; colours are clamped only in
// Picture::Save.
struct Rgb {
  float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// Rises from 0 at e0 to 1 at e1, level at both ends. The two must differ, as their gap is the
// divisor. Smooth(0, 0.62, 0.31) has t = 0.5 and gives 0.25 * (3 - 1) = 0.5.
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// The launcher's palette, in 0..1.
constexpr Rgb kNight{8 / 255.f, 3 / 255.f, 5 / 255.f};
constexpr Rgb kWine{34 / 255.f, 12 / 255.f, 14 / 255.f};
constexpr Rgb kEmber{64 / 255.f, 6 / 255.f, 10 / 255.f};
constexpr Rgb kScarlet{214 / 255.f, 52 / 255.f, 44 / 255.f};
constexpr Rgb kGold{201 / 255.f, 164 / 255.f, 92 / 255.f};
constexpr Rgb kPaleGold{236 / 255.f, 206 / 255.f, 140 / 255.f};
constexpr Rgb kUmber{116 / 255.f, 88 / 255.f, 48 / 255.f};
constexpr Rgb kFire{1.0f, 0.55f, 0.2f};

// Smooth value noise in one dimension, several octaves: ridge lines.
float Ridge(float x, unsigned seed) {
  float sum = 0, amplitude = 1, frequency = 1, total = 0;
  for (int o = 0; o < 6; ++o) {
    const float p = x * frequency + static_cast<float>(seed) * 17.31f;
    const int i = static_cast<int>(std::floor(p));
    // Depends only on the lattice point, the seed and the octave, so equal arguments to Ridge give
    // equal heights. PaintBackground relies on that to find the ground under the citadel.
    auto hash = [&](int n) {
      unsigned h = static_cast<unsigned>(n) * 374761393u + seed * 668265263u + o * 2246822519u;
      h = (h ^ (h >> 13)) * 1274126177u;
      return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float f = p - static_cast<float>(i);
    const float t = f * f * (3 - 2 * f);
    sum += amplitude * (hash(i) * (1 - t) + hash(i + 1) * t);
    total += amplitude;
    amplitude *= 0.5f;
    frequency *= 2.1f;
  }
  // The amplitudes add up to 1.96875 over the six octaves; dividing by them keeps the result in
  // 0..1.
  return sum / total;
}

// A canvas of float colours with a separate alpha plane, stored row by row from the top. The
// painters read back what is already there and blend over it, so the order of painting matters.
class Picture {
 public:
  // Starts black and fully opaque; the background painters never touch Alpha and so yield an
  // opaque picture.
  Picture(int w, int h) : w_(w), h_(h), rgb_(static_cast<size_t>(w) * h), alpha_(rgb_.size(), 1) {}
  int w() const { return w_; }
  int h() const { return h_; }
  // No bounds check: x must be in 0..w-1 and y in 0..h-1, so painters whose shapes can cross the
  // border test first.
  Rgb& At(int x, int y) { return rgb_[static_cast<size_t>(y) * w_ + x]; }
  float& Alpha(int x, int y) { return alpha_[static_cast<size_t>(y) * w_ + x]; }

  bool Save(const std::string& path, bool jpeg) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int y = 0; y < h_; ++y) {
      auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < w_; ++x) {
        const Rgb c = At(x, y);
        // Without the clamp an overbright 1.4 would become 357 and wrap to 101 in a byte; with it
        // the channel stays at 255.
        auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
        row[x * 4 + 0] = byte(c.r);
        row[x * 4 + 1] = byte(c.g);
        row[x * 4 + 2] = byte(c.b);
        row[x * 4 + 3] = byte(Alpha(x, y));
      }
    }
    // JPEG has no alpha channel, so transparency survives only in the PNG files. Both calls return
    // 0 on success.
    const int rc = jpeg ? IMG_SaveJPG(s, path.c_str(), 90) : IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) std::fprintf(stderr, "make_launcher_art: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    return rc == 0;
  }

 private:
  int w_, h_;
  // Must stay declared before alpha_, whose initialiser reads rgb_.size(): members are initialised
  // in declaration order.
  std::vector<Rgb> rgb_;
  std::vector<float> alpha_;
};

// --- background ------------------------------------------------------------------------------

void PaintSky(Picture& p, float sun_x, float sun_y) {
  for (int y = 0; y < p.h(); ++y) {
    const float v = static_cast<float>(y) / p.h();
    // Both halves meet at kWine at 0.62 of the height, so the gradient has no seam there.
    const Rgb base = v < 0.62f ? Mix(kNight, kWine, Smooth(0.0f, 0.62f, v)) : Mix(kWine, kNight, Smooth(0.62f, 1.0f, v));
    for (int x = 0; x < p.w(); ++x) {
      const float dx = (x - sun_x) / p.w(), dy = (y - sun_y) / p.h() * 1.4f;
      const float d = std::sqrt(dx * dx + dy * dy);
      // A tight core plus a wide halo. At the centre they sum to 1.25, which saturates; at d = 0.5
      // the core is down to about 0.01 and the halo, about 0.02, carries the glow.
      const float glow = std::exp(-d * d * 18) * 0.9f + std::exp(-d * 5.5f) * 0.35f;
      p.At(x, y) = Add(base, Scale(Mix(kScarlet, kFire, std::exp(-d * 10)), glow));
    }
  }
}

// Draws a ridge of mountains; below the line the land is `colour`, hazed by the glow behind.
void PaintRidge(Picture& p, float base, float height, float roughness, unsigned seed, Rgb colour,
                float haze, float sun_x) {
  for (int x = 0; x < p.w(); ++x) {
    const float u = static_cast<float>(x) / p.w();
    // y grows downwards, so a higher Ridge value gives a smaller row. With base 0.64 and height
    // 0.22 the line stays between 0.42 and 0.64 of the picture's height.
    const float top = p.h() * (base - height * Ridge(u * roughness, seed));
    // 1 in the fire's column, down to 1/e a third of the picture's width away.
    const float near_sun = std::exp(-std::pow((x - sun_x) / p.w() * 3.0f, 2.0f));
    for (int y = std::max(0, static_cast<int>(top)); y < p.h(); ++y) {
      const float depth = Smooth(0, p.h() * 0.25f, y - top);
      // For top = 500.3, row 500 gets 0.7 of the land colour and row 501 all of it, which smooths
      // the ridge line.
      const float cover = std::clamp(y - top + 1, 0.0f, 1.0f);  // soft top edge
      const Rgb land = Add(colour, Scale(kScarlet, haze * near_sun * (1 - depth)));
      p.At(x, y) = Mix(p.At(x, y), land, cover);
    }
  }
}

// Draws a flat silhouette of towers side by side. Tower sizes and offsets are in multiples of
// `unit`, so one number scales the whole citadel; `ground` is the row the walls stand on.
void PaintCitadel(Picture& p, float cx, float ground, float unit, Rgb colour) {
  struct Tower {
    float dx, w, h, roof;
  };
  const Tower towers[] = {{-5.0f, 1.2f, 5, 2.2f}, {-3.2f, 1.6f, 8, 3}, {-1.0f, 1.4f, 12, 4},
                          {0.8f, 2.2f, 9, 2.5f},  {3.0f, 1.3f, 6, 2},  {4.6f, 1.0f, 4, 1.6f}};
  for (const Tower& t : towers) {
    const float x0 = cx + t.dx * unit, x1 = x0 + t.w * unit, top = ground - t.h * unit;
    for (int x = static_cast<int>(x0 - t.w * unit * 0.3f); x <= static_cast<int>(x1 + t.w * unit * 0.3f); ++x) {
      // `half` is 0.65 of the tower's width, so the roof reaches 15 percent of that width beyond
      // each wall.
      const float mid = (x0 + x1) / 2, half = (x1 - x0) / 2 * 1.3f;
      // A triangular roof: full height at the middle, nothing at `half`. With unit 7 the tallest
      // tower's roof rises 4 * 7 = 28 pixels above its walls.
      const float roof_top = top - t.roof * unit * std::max(0.0f, 1 - std::abs(x - mid) / half);
      const bool wall = x >= x0 && x <= x1;
      const float from = wall ? std::min(roof_top, top) : roof_top;
      if (std::abs(x - mid) > half) continue;
      for (int y = static_cast<int>(from); y < static_cast<int>(ground) + 2; ++y) {
        if (x >= 0 && x < p.w() && y >= 0 && y < p.h()) p.At(x, y) = colour;
      }
    }
    // A lit window or two.
    for (int k = 0; k < 2; ++k) {
      // The windows start 2 and 4.5 units below the top of the wall. Each is three pixels wide
      // and, with unit 7, int(6.3) = 6 rows high.
      const int wx = static_cast<int>((x0 + x1) / 2), wy = static_cast<int>(top + (2 + k * 2.5f) * unit);
      for (int y = wy; y < wy + static_cast<int>(unit * 0.9f); ++y) {
        for (int x = wx - 1; x <= wx + 1; ++x) {
          if (x >= 0 && x < p.w() && y >= 0 && y < p.h()) p.At(x, y) = Scale(kFire, 0.9f);
        }
      }
    }
  }
}

// Sparks rising from the valley: most low and near the fire, a few large and out of focus.
void PaintEmbers(Picture& p, float fire_x, unsigned seed) {
  // All sparks draw from this one generator, so adding, removing or reordering a draw changes
  // every later spark.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  std::normal_distribution<float> spread(0, 0.28f);
  for (int i = 0; i < 420; ++i) {
    const float x = std::clamp(fire_x / p.w() + spread(random), 0.0f, 1.0f) * p.w();
    // The square root pushes draws towards 1 and so sparks towards the bottom: 0.25 becomes 0.5
    // and lands at 0.725 of the height. None starts above 0.45.
    const float y = p.h() * (0.45f + 0.55f * std::sqrt(unit(random)));
    const bool large = unit(random) < 0.04f;
    // The product of two draws favours small values, so most ordinary sparks stay near 0.6 in a
    // range up to 3.0; large ones have 3.0 to 5.5.
    const float r = large ? 3.0f + unit(random) * 2.5f : 0.6f + unit(random) * unit(random) * 2.4f;
    const float heat = 0.4f + unit(random) * 0.6f;
    const Rgb colour = Mix(kScarlet, kPaleGold, heat * heat);
    // At 2.5 radii the light is down to exp(-6.25), about 0.002, so the square's border does not
    // show.
    const int reach = static_cast<int>(r * 2.5f) + 1;
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
        if (px < 0 || px >= p.w() || py < 0 || py >= p.h()) continue;
        const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy)) / r;
        const float light = std::exp(-d * d) * heat * (large ? 0.45f : 1.0f);
        p.At(px, py) = Add(p.At(px, py), Scale(colour, light));
      }
    }
  }
}

// Darkens by distance from a point slightly left of and below the middle. Up to 0.25 nothing
// changes; the farthest corner, at about 0.78, keeps roughly 28 percent of its light.
void PaintVignette(Picture& p) {
  for (int y = 0; y < p.h(); ++y) {
    for (int x = 0; x < p.w(); ++x) {
      const float dx = (x - p.w() * 0.45f) / p.w(), dy = (y - p.h() * 0.55f) / p.h();
      p.At(x, y) = Scale(p.At(x, y), 1 - Smooth(0.25f, 0.85f, std::sqrt(dx * dx + dy * dy)) * 0.75f);
    }
  }
}

// A band of low mist, lit red near the fire.
void PaintMist(Picture& p, float centre, float thickness, float sun_x) {
  for (int y = 0; y < p.h(); ++y) {
    // `thickness` is the distance from the centre at which the mist falls to 1/e: 0.035 of 1080
    // rows is about 38 rows.
    const float band = std::exp(-std::pow((y - centre * p.h()) / (thickness * p.h()), 2.0f));
    for (int x = 0; x < p.w(); ++x) {
      const float near_sun = std::exp(-std::pow((x - sun_x) / p.w() * 2.2f, 2.0f));
      // Feeding a sum of x and y to the one-dimensional noise gives slanted streaks; the factor
      // stays within 0.6..1.
      const float wisp = 0.6f + 0.4f * Ridge(x / 260.0f + y / 90.0f, 51);
      p.At(x, y) = Add(p.At(x, y), Scale(Mix(kWine, kScarlet, near_sun * 0.6f), band * wisp * 0.35f));
    }
  }
}

// Paints back to front, since each ridge covers what lies below its line. The citadel must follow
// the far ridge and precede the nearer ones, and the vignette comes last so that it dims the
// sparks too.
bool PaintBackground(const std::string& path) {
  Picture p(1920, 1080);
  const float sun_x = p.w() * 0.3f, sun_y = p.h() * 0.58f;
  PaintSky(p, sun_x, sun_y);
  const float far_base = 0.64f, far_height = 0.22f, far_rough = 3.0f;
  PaintRidge(p, far_base, far_height, far_rough, 11, Mix(kWine, kEmber, 0.5f), 0.45f, sun_x);
  // The citadel stands on the far ridge, just left of the fire.
  const float citadel_x = p.w() * 0.27f;
  // Repeats PaintRidge's formula with the far ridge's own values and seed 11, here at 0.27 * 3 =
  // 0.81. If the two calls stop agreeing, the citadel no longer stands on the line. The 6 added
  // sinks its foot slightly into the land.
  const float ground = p.h() * (far_base - far_height * Ridge(citadel_x / p.w() * far_rough, 11)) + 6;
  PaintCitadel(p, citadel_x, ground, 7.0f, Scale(kNight, 1.4f));
  PaintMist(p, 0.68f, 0.035f, sun_x);
  PaintRidge(p, 0.74f, 0.15f, 4.5f, 23, Mix(kNight, kWine, 0.55f), 0.25f, sun_x);
  PaintMist(p, 0.8f, 0.03f, sun_x);
  PaintRidge(p, 0.88f, 0.13f, 6.0f, 37, Scale(kNight, 0.9f), 0.1f, sun_x);
  PaintEmbers(p, sun_x, 7);
  PaintVignette(p);
  return p.Save(path, true);
}

// --- wordmark and emblem ---------------------------------------------------------------------

// The coverage (0..1) of a text rendered white, as a mask the size of the picture, centred.
std::vector<float> TextMask(const std::string& font_path, long face, int size, const char* text,
                            int w, int h) {
  // Returned as it is, all zero, when the font cannot be opened or the text cannot be rendered;
  // PaintLogo then gets alpha 0 everywhere.
  std::vector<float> mask(static_cast<size_t>(w) * h, 0);
  TTF_Font* font = TTF_OpenFontIndex(font_path.c_str(), size, face);
  // A font without the requested face or instance is opened with its default one instead.
  if (!font) font = TTF_OpenFont(font_path.c_str(), size);
  if (!font) return mask;
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, {255, 255, 255, 255});
  TTF_CloseFont(font);
  if (!s) return mask;
  // Fixes the byte order to R, G, B, A, so that byte 3 of each pixel is the alpha, where blended
  // text keeps its coverage.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  // Text larger than the picture makes these offsets negative; the bounds test below then crops it
  // equally on both sides.
  const int ox = (w - rgba->w) / 2, oy = (h - rgba->h) / 2;
  for (int y = 0; y < rgba->h; ++y) {
    for (int x = 0; x < rgba->w; ++x) {
      const int tx = x + ox, ty = y + oy;
      if (tx < 0 || tx >= w || ty < 0 || ty >= h) continue;
      mask[static_cast<size_t>(ty) * w + tx] =
          static_cast<const uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3] / 255.0f;
    }
  }
  SDL_FreeSurface(rgba);
  return mask;
}

// A mask grown by `radius` pixels (a round max filter) and softened.
std::vector<float> Grow(const std::vector<float>& mask, int w, int h, int radius) {
  // A separate output is needed: grown in place, pixels would spread again from neighbours already
  // grown. The cost rises with the square of the radius; radius 9 visits 19 * 19 = 361 offsets per
  // pixel.
  std::vector<float> out(mask.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float best = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          const int sx = x + dx, sy = y + dy;
          // The last condition cuts the square to a disc: with radius 4, offset (3, 3) gives 18 >
          // 16 and is skipped, while (0, 4) counts.
          if (sx < 0 || sx >= w || sy < 0 || sy >= h || dx * dx + dy * dy > radius * radius) continue;
          best = std::max(best, mask[static_cast<size_t>(sy) * w + sx]);
        }
      }
      out[static_cast<size_t>(y) * w + x] = best;
    }
  }
  return out;
}

// Builds the wordmark from three nested masks of the same text: the letters, a dark edge 4 pixels
// wider, and a glow wider still.
bool PaintLogo(const std::string& path, const std::string& font, long face) {
  const int w = 1100, h = 260;
  Picture p(w, h);
  const auto text = TextMask(font, face, 168, "UMBRAVEL", w, h);
  const auto edge = Grow(text, w, h, 4);
  // Two passes reach about 9 + 5 = 14 pixels for 361 + 121 offsets per pixel, where a single pass
  // of 14 would visit 841.
  const auto glow = Grow(Grow(text, w, h, 9), w, h, 5);
  for (int y = 0; y < h; ++y) {
    const float v = static_cast<float>(y) / h;
    // Gold that is brightest just above the middle, as if lit from the fire below.
    const Rgb gold = v < 0.5f ? Mix(kPaleGold, Mix(kPaleGold, kGold, 0.5f), Smooth(0.2f, 0.5f, v))
                              : Mix(kGold, kUmber, Smooth(0.5f, 0.8f, v));
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float t = text[i], e = edge[i], g = glow[i];
      // Layers go from the outside in, each colour covering the last by its mask, while alpha
      // takes the maximum so that no layer thins another. Beside a letter, with t = 0 and e = g =
      // 1, the pixel is near black with alpha max(0.55, 0.95) = 0.95.
      Rgb c = Scale(kEmber, 1.0f);
      float a = g * 0.55f;
      c = Mix(c, Scale(kNight, 0.5f), e);
      a = std::max(a, e * 0.95f);
      c = Mix(c, gold, t);
      a = std::max(a, t);
      p.At(x, y) = c;
      p.Alpha(x, y) = a;
    }
  }
  return p.Save(path, false);
}

// How deep inside the flame a point is: 1 well inside, 0 outside, soft at the edge. The flame
// is a teardrop with its tip up, swaying a little, round at its foot.
float Flame(float dx, float dy, float& heat) {
  const float tip = -0.62f, foot = 0.2f, radius = 0.27f;
  // Zero at the tip, where the sine is 0, and at the foot, where the last factor is 0, so only the
  // body between them bends.
  const float sway = 0.07f * std::sin((dy - tip) * 5.5f) * (foot - dy) / (foot - tip);
  const float x = dx - sway;
  float half = 0;
  // Widens from nothing at the tip to `radius` at the foot, slowly at first: halfway down it is
  // about 0.39 of the radius. The circle below starts at the same width, so the outline has no
  // step.
  if (dy >= tip && dy <= foot) half = radius * std::pow((dy - tip) / (foot - tip), 1.35f);
  if (dy > foot) half = std::sqrt(std::max(0.0f, radius * radius - (dy - foot) * (dy - foot)));
  // 1 on the flame's axis and 0 at its edge. It turns negative outside, where the returned
  // coverage is 0 and the colour has no weight. The test on `half` avoids dividing by zero above
  // the tip and below the foot.
  heat = half > 0 ? 1 - std::abs(x) / half : 0;
  return half > 0 ? Smooth(0.0f, 0.06f, half - std::abs(x)) : 0;
}

bool PaintIcon(const std::string& path) {
  const int n = 256;
  Picture p(n, n);
  const float c = n / 2.0f;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Maps pixel centres to -1..1. The half pixel keeps the emblem symmetric: columns 127 and
      // 128 give -0.0039 and +0.0039.
      const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
      const float diamond = std::abs(dx) + std::abs(dy);  // 1 at the rhombus's corners' edge
      Rgb colour{0, 0, 0};
      float alpha = 0;
      if (diamond < 0.97f) {  // the dark field, warmed around the flame
        colour = Mix(kWine, kNight, Smooth(0, 0.95f, diamond));
        colour = Add(colour, Scale(kScarlet, std::exp(-(dx * dx + (dy - 0.1f) * (dy - 0.1f)) * 7) * 0.4f));
        alpha = 1;
      }
      // Two gold lines, drawn by distance from a rhombus: one centred on 0.9 and gone 0.04 away,
      // one peaking at 0.985 and gone 0.025 away. The outer one overlaps the field's hard edge at
      // 0.97 and fades to transparent by 1.01.
      const float rim = 1 - Smooth(0.015f, 0.04f, std::abs(diamond - 0.9f));
      const float outer = 1 - Smooth(0.0f, 0.025f, std::abs(diamond - 0.985f));
      colour = Mix(colour, kGold, std::max(rim, outer));
      alpha = std::max(alpha, std::max(rim, outer));
      float heat = 0;
      const float flame = Flame(dx, dy, heat);
      // Hot and pale at the heart and the foot, scarlet at the edges and the tip.
      const float core = heat * Smooth(-0.7f, 0.25f, dy);
      const Rgb fire = Mix(kScarlet, kPaleGold, Smooth(0.15f, 0.85f, core));
      colour = Mix(colour, fire, flame);
      alpha = std::max(alpha, flame);
      p.At(x, y) = colour;
      p.Alpha(x, y) = std::clamp(alpha, 0.0f, 1.0f);
    }
  }
  return p.Save(path, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_launcher_art FOLDER [SERIF_FONT]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string font = argc == 3 ? argv[2] : "";
  // FreeType reads the upper 16 bits as a named instance and the lower ones as the face, so this
  // is instance 2 of face 0.
  long face = 0x20000;  // the bold named instance of the variable Cinzel
  // A path that cannot be opened falls back silently, like an omitted one. `face` must be reset
  // with it, since the instance number belongs to the other font.
  if (font.empty() || !SDL_RWFromFile(font.c_str(), "rb")) {
    font = "/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf";
    face = 0;
  }
  if (TTF_Init() != 0) return 1;
  // Stops at the first picture that fails and leaves earlier ones in place. FOLDER must exist
  // already, as nothing here creates it.
  const bool ok = PaintBackground(folder + "/bg.jpg") && PaintLogo(folder + "/umbravel_logo.png", font, face) &&
                  PaintIcon(folder + "/icon.png");
  TTF_Quit();
  return ok ? 0 : 1;
}
