/*
 * Design coordinates pass through PixelX and PixelY, and the results go to SDL's renderer as
 * filled rectangles, triangles or texture copies. Costly results are kept between frames: one
 * layer texture, a texture in each image slot, font file bytes by path and opened fonts by kind
 * and pixel size. LayerReady, the caller's drawing, EndLayer and CopyLayer run in that order, as
 * Canvas::Layer calls them.
 */
#include "launcher/window/canvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

namespace {

SDL_Color ToSdl(Colour c, uint8_t alpha) { return {Red(c), Green(c), Blue(c), alpha}; }

// A plain cast would round towards zero; floor takes -0.5 to -1, so pixels left of or above the
// origin follow the same rule as the rest.
int Floor(float v) { return static_cast<int>(std::floor(v)); }
int RoundHalfUp(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// Corners in the order top-left, top-right, bottom-right, bottom-left, drawn as the triangles
// (0, 1, 2) and (0, 2, 3).
void FillQuad(SDL_Renderer* renderer, const SDL_Rect& p, const SDL_Color colours[4]) {
  const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
  const float x1 = x0 + p.w, y1 = y0 + p.h;
  const SDL_Vertex v[4] = {{{x0, y0}, colours[0], {0, 0}}, {{x1, y0}, colours[1], {0, 0}},
                           {{x1, y1}, colours[2], {0, 0}}, {{x0, y1}, colours[3], {0, 0}}};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer, nullptr, v, 4, indices, 6);
}

}  // namespace

Canvas::Canvas(SDL_Renderer* renderer, int output_width, int output_height)
    : renderer_(renderer), output_width_(output_width), output_height_(output_height) {
  // The smaller ratio lets both sides fit, and the offsets centre what is left over. An output of
  // 2732 x 1600 gives min(2.08, 2) = 2, offset_x_ 0 and offset_y_ (1600 - 1536) / 2 = 32.
  scale_ = std::min(output_height / kDesignHeight, output_width / kDesignWidth);
  offset_x_ = (output_width - kDesignWidth * scale_) / 2;
  offset_y_ = (output_height - kDesignHeight * scale_) / 2;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Canvas::~Canvas() {
  if (layer_) SDL_DestroyTexture(layer_);
  for (auto& [key, cached] : text_textures_) SDL_DestroyTexture(cached.entry.texture);
  // The fonts read from the bytes in font_files_, so they are closed here, before the members are
  // destroyed. A null entry is a remembered failure.
  for (auto& [key, font] : fonts_) {
    if (font) TTF_CloseFont(font);
  }
}

// False means the caller must draw, either into the layer or straight to the current target;
// layer_drawing_ tells EndLayer which. There is one texture, so two keys used in turn are redrawn
// each time.
bool Canvas::LayerReady(uint64_t key) {
  if (layer_holds_ && layer_key_ == key) return true;
  layer_holds_ = layer_drawing_ = false;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_TARGETTEXTURE) ||
      (info.flags & SDL_RENDERER_SOFTWARE)) {
    return false;
  }
  if (!layer_) {
    layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               output_width_, output_height_);
    if (!layer_) return false;
    // Copied whole and opaque: no blending, and texels land on pixels one to one.
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(layer_, SDL_ScaleModeNearest);
  }
  // If the target cannot be set, layer_drawing_ stays false, EndLayer returns false and Layer
  // skips the copy.
  if (SDL_SetRenderTarget(renderer_, layer_) != 0) return false;
  layer_key_ = key;
  layer_drawing_ = true;
  return false;
}

bool Canvas::EndLayer() {
  if (!layer_drawing_) return false;
  layer_drawing_ = false;
  // A layer whose drawing could not be ended is drawn again next time.
  layer_holds_ = SDL_SetRenderTarget(renderer_, nullptr) == 0;
  return layer_holds_;
}

void Canvas::ForgetLayers() {
  if (layer_) SDL_DestroyTexture(layer_);
  layer_ = nullptr;
  // Without this, LayerReady would accept the old key and CopyLayer would have no texture to copy.
  layer_holds_ = false;
}

void Canvas::CopyLayer() { SDL_RenderCopy(renderer_, layer_, nullptr, nullptr); }

int Canvas::LineWidth() const { return std::max(RoundHalfUp(scale_), 1); }

SDL_FPoint Canvas::DesignPoint(float window_x, float window_y, int window_w, int window_h) const {
  float px = window_x, py = window_y;
  if (window_w > 0 && window_h > 0) {
    // Window points can be coarser than pixels. With a 1366 x 800 window on a 2732 x 1600 output,
    // (683, 400) becomes pixel (1366, 800), then (683, 384), the middle of the design.
    px *= static_cast<float>(output_width_) / window_w;
    py *= static_cast<float>(output_height_) / window_h;
  }
  return {(px - offset_x_) / scale_, (py - offset_y_) / scale_};
}

SDL_Rect Canvas::PixelRect(const Rect& r) const {
  const int x0 = Floor(PixelX(r.x)), y0 = Floor(PixelY(r.y));
  const int x1 = Floor(PixelX(r.x + r.w)), y1 = Floor(PixelY(r.y + r.h));
  return {x0, y0, x1 - x0, y1 - y0};
}

void Canvas::FillPixels(const SDL_Rect& r, Colour colour, uint8_t alpha) {
  if (r.w <= 0 || r.h <= 0) return;
  SDL_SetRenderDrawColor(renderer_, Red(colour), Green(colour), Blue(colour), alpha);
  SDL_RenderFillRect(renderer_, &r);
}

void Canvas::Fill(const Rect& r, Colour colour, uint8_t alpha) {
  FillPixels(PixelRect(r), colour, alpha);
}

void Canvas::HLine(float x, float y, float length, Colour colour, uint8_t alpha) {
  const int x0 = Floor(PixelX(x));
  // The ends are floored like a rectangle's, but the thickness comes from LineWidth, so it does
  // not vary with position.
  FillPixels({x0, Floor(PixelY(y)), Floor(PixelX(x + length)) - x0, LineWidth()}, colour, alpha);
}

void Canvas::VLine(float x, float y, float length, Colour colour, uint8_t alpha) {
  const int y0 = Floor(PixelY(y));
  FillPixels({Floor(PixelX(x)), y0, LineWidth(), Floor(PixelY(y + length)) - y0}, colour, alpha);
}

void Canvas::FillGradient(const Rect& r, Colour top, uint8_t top_alpha, Colour bottom,
                          uint8_t bottom_alpha) {
  const SDL_Color t = ToSdl(top, top_alpha), b = ToSdl(bottom, bottom_alpha);
  const SDL_Color colours[4] = {t, t, b, b};
  FillQuad(renderer_, PixelRect(r), colours);
}

void Canvas::FillGradientAcross(const Rect& r, Colour left, uint8_t left_alpha, Colour right,
                                uint8_t right_alpha) {
  const SDL_Color l = ToSdl(left, left_alpha), rt = ToSdl(right, right_alpha);
  // Corners 0 and 3 form the left edge, 1 and 2 the right.
  const SDL_Color colours[4] = {l, rt, rt, l};
  FillQuad(renderer_, PixelRect(r), colours);
}

void Canvas::FillConvex(const std::vector<SDL_FPoint>& points, Colour colour, uint8_t alpha) {
  if (points.size() < 3) return;
  std::vector<SDL_Vertex> vertices;
  for (const SDL_FPoint& p : points) {
    vertices.push_back({{PixelX(p.x), PixelY(p.y)}, ToSdl(colour, alpha), {0, 0}});
  }
  std::vector<int> indices;
  // A fan around point 0: four points give (0, 1, 2) and (0, 2, 3). This fills the outline
  // correctly only when it is convex.
  for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
    indices.insert(indices.end(), {0, i, i + 1});
  }
  SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                     indices.data(), static_cast<int>(indices.size()));
}

// Unlike the shapes above, x, y, w and h are output pixels here. The slot keeps one texture for
// one size, so drawing it at two sizes in turn rebuilds it each time.
void Canvas::DrawImage(ImageSlot& slot, uint8_t alpha, float x, float y, float w, float h) {
  const int width = static_cast<int>(std::lround(w)), height = static_cast<int>(std::lround(h));
  if (width <= 0 || height <= 0 || !slot.Drawable()) return;
  if (!slot.texture || slot.width != width || slot.height != height) {
    slot.DropTexture();
    const bool smaller = width < slot.surface->w || height < slot.surface->h;
    const bool ready = slot.prepared && slot.prepared->w == width && slot.prepared->h == height;
    // Each branch yields a surface this call owns and frees after the upload; slot.surface stays
    // for later sizes. The prepared one serves once, and only at exactly this size.
    SDL_Surface* pixels =
        ready     ? std::exchange(slot.prepared, nullptr)
        : smaller ? ScaleAreaAverage(slot.surface, width, height)
                  : SDL_ConvertSurfaceFormat(slot.surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!pixels) return;
    slot.texture = SDL_CreateTextureFromSurface(renderer_, pixels);
    SDL_FreeSurface(pixels);
    if (!slot.texture) return;
    SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_BLEND);
    // Made at the size it is drawn at and drawn at whole pixels: every texel lands on one pixel,
    // so no filtering is needed. Nearest is also what the text textures use, and one state for
    // all textures spares a software GL (llvmpipe) compiling a shader for each.
    SDL_SetTextureScaleMode(slot.texture, SDL_ScaleModeNearest);
    slot.width = width;
    slot.height = height;
  }
  // Set on every draw, so a fade needs no new texture.
  SDL_SetTextureAlphaMod(slot.texture, alpha);
  const SDL_Rect target{RoundHalfUp(x), RoundHalfUp(y), width, height};
  SDL_RenderCopy(renderer_, slot.texture, nullptr, &target);
}

int Canvas::PixelSize(float size) const {
  // At scale 1.5, size 15 gives 22.5 and so 23; size 3 gives 5, which is raised to 6.
  const long p = std::lround(scale_ * size);  // halves away from zero
  return static_cast<int>(std::max(p, 6L));
}

const std::string& Canvas::FontFile(const std::string& path) {
  auto found = font_files_.find(path);
  if (found != font_files_.end()) return found->second;
  // Read at its size in one piece: a font of half a megabyte read through a growing stream
  // costs the first frame several milliseconds of copies and fresh pages.
  std::string bytes;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so the position is the file's size.
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.data(), size)) bytes.clear();  // an unreadable file counts as empty
  }
  // Failures are kept as empty strings and not read again. Map entries do not move when others are
  // added, so open fonts can go on reading these bytes.
  return font_files_.emplace(path, std::move(bytes)).first->second;
}

TTF_Font* Canvas::Font(int kind, float size) {
  if (kind < 0 || kind > 3) return nullptr;
  const int pixels = PixelSize(size);
  // Kinds run from 0 to 3, so the key is unique: kind 2 at 20 pixels is 82, and kind 0 at 21 is
  // 84.
  const int key = kind + 4 * pixels;
  if (auto cached = fonts_.find(key); cached != fonts_.end()) return cached->second;
  auto open = [&](const std::string& path, long index) -> TTF_Font* {
    if (path.empty()) return nullptr;
    const std::string& bytes = FontFile(path);
    if (bytes.empty()) return nullptr;
    // SDL does not copy the bytes. The 1 below makes SDL_ttf close the RWops with the font; the
    // bytes stay in font_files_.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return rw ? TTF_OpenFontIndexRW(rw, 1, pixels, index) : nullptr;
  };
  TTF_Font* font = open(font_paths[kind], face_indices[kind]);
  if (!font && kind != kSans) font = open(font_paths[kSans], 0);
  if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  // A null is stored too, so a font that cannot be opened is not tried again every frame.
  fonts_[key] = font;
  return font;
}
