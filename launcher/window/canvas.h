// Canvas: everything the window draws with. It maps the fixed 1366 x 768 design canvas onto
// the renderer's pixels (scaled to fit, letter-boxed, never stretched), owns the fonts and the
// text textures, and draws rectangles, gradients, polygons, pictures and text. Rebuilt whenever
// the window's size changes. Main thread only: SDL and SDL2_ttf are never called elsewhere, except
// by the thread that draws the window's first frame, which owns a Canvas of its own while the
// main thread makes the renderer (first_frame.h).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/window/image_slot.h"
#include "launcher/window/palette.h"

constexpr float kDesignWidth = 1366;
constexpr float kDesignHeight = 768;

// A rectangle in design units.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

enum FontKind : int { kSerif = 0, kSerifBold = 1, kSans = 2, kCjk = 3 };
enum Align : int { kLeft = 0, kCentre = 1, kRight = 2 };

class Canvas {
 public:
  // How many rendered texts are kept. A long download changes its percentages and byte counts
  // every frame; bounding the cache keeps memory flat while the few texts of a frame stay warm.
  static constexpr size_t kTextCacheLimit = 512;
  // How many fitted and wrapped texts are kept, each kind on its own. Fitting a text means
  // measuring it, several times when it is too wide; a frame draws the same few texts in the same
  // boxes as the last one, so it only looks them up.
  static constexpr size_t kFitCacheLimit = 512;

  struct TextEntry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // pixels
  };

  Canvas(SDL_Renderer* renderer, int output_width, int output_height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // --- mapping -----------------------------------------------------------------------------
  float scale() const { return scale_; }
  float offset_x() const { return offset_x_; }
  float offset_y() const { return offset_y_; }
  int output_width() const { return output_width_; }
  int output_height() const { return output_height_; }
  SDL_Renderer* renderer() const { return renderer_; }
  float PixelX(float x) const { return x * scale_ + offset_x_; }
  float PixelY(float y) const { return y * scale_ + offset_y_; }
  // Pixels of a one-unit line: max(floor(scale + 0.5), 1).
  int LineWidth() const;
  // A point in window points (as SDL reports the mouse) in design units.
  SDL_FPoint DesignPoint(float window_x, float window_y, int window_w, int window_h) const;
  // A design rectangle in whole pixels, its edges floored.
  SDL_Rect PixelRect(const Rect& r) const;

  // --- shapes --------------------------------------------------------------------------------
  void Fill(const Rect& r, Colour colour, uint8_t alpha);
  void FillPixels(const SDL_Rect& r, Colour colour, uint8_t alpha);
  // A vertical gradient: top colour and alpha to bottom colour and alpha.
  void FillGradient(const Rect& r, Colour top, uint8_t top_alpha, Colour bottom,
                    uint8_t bottom_alpha);
  // A horizontal gradient: left colour and alpha to right colour and alpha.
  void FillGradientAcross(const Rect& r, Colour left, uint8_t left_alpha, Colour right,
                          uint8_t right_alpha);
  // One-unit lines, `length` design units long, from (x, y).
  void HLine(float x, float y, float length, Colour colour, uint8_t alpha = 255);
  void VLine(float x, float y, float length, Colour colour, uint8_t alpha = 255);
  // A filled convex polygon given in design units.
  void FillConvex(const std::vector<SDL_FPoint>& points, Colour colour, uint8_t alpha);
  void DrawImage(ImageSlot& slot, uint8_t alpha, float x, float y, float w, float h);

  // --- layers --------------------------------------------------------------------------------
  // Draws what `draw` draws over the whole output: the first time, and whenever `key` changes,
  // into a texture kept for the next frames, which then only copy it. A renderer that cannot
  // draw into textures, or the software one (the capture and the window's first frame draw once
  // each), runs `draw` every time. `draw` must cover every pixel opaquely.
  template <typename Draw>
  void Layer(uint64_t key, Draw&& draw) {
    if (!LayerReady(key)) {
      draw();
      if (!EndLayer()) return;
    }
    CopyLayer();
  }

  // After the renderer lost its textures or their drawings: every layer is made and drawn again.
  void ForgetLayers();

  // --- fonts ---------------------------------------------------------------------------------
  std::string font_paths[4];  // per FontKind; empty when no file was found
  long face_indices[4] = {0, 0, 0, 0};
  // The font of a kind at a design size, or null. Opened once per kind and pixel size.
  TTF_Font* Font(int kind, float size);
  int PixelSize(float size) const;

  // --- text (canvas_text.cpp) ------------------------------------------------------------------
  const TextEntry* TextTexture(int kind, const std::string& text, Colour colour, float size);
  float Measure(int kind, const std::string& text, float size);
  void DrawText(const std::string& text, int kind, Colour colour, int align, bool shadow, float x,
                float y, float size);
  float CapCenterY(int kind, float top, float height, float size);
  // The text as it fits in `box` design units: whole at `size`, whole at a smaller size (drawn at
  // that size by DrawText), or cut to its longest beginning that fits with "..". The answer is
  // kept for the next frames.
  std::string FitText(const std::string& text, int kind, float size, float box);
  // The paragraph's lines at most `width` wide (a word wider than a line stays whole); with
  // `max_lines` above 0, the rest joins the last line, which is fitted. Kept like FitText's.
  std::vector<std::string> WrapText(const std::string& text, float size, float width,
                                    int max_lines);
  // The kind a text is measured and drawn with: CJK when it needs that face and there is one.
  int KindFor(int kind, const std::string& text) const;
  size_t CachedTexts() const { return text_textures_.size(); }
  size_t CachedFits() const { return fitted_texts_.size() + wrapped_texts_.size(); }

 private:
  struct Fitted {
    std::string text;
    bool cut = false;  // cut with "..": it fits at no size down to the smallest allowed
  };

  bool TryMeasure(int kind, const std::string& text, float size, float& width);
  bool WholeFits(int measuring, const std::string& text, float size, float box, bool unmeasured);
  float SmallestSize(int kind, int measuring, bool cjk_language) const;
  Fitted Fit(const std::string& text, int kind, float size, float box, bool cjk_language);
  std::string CutToFit(const std::string& text, int kind, float size, float box);
  std::vector<std::string> Wrap(const std::string& text, float size, float width, int max_lines);
  static std::string FitKey(int kind, float size, const std::string& text);
  const std::string& FontFile(const std::string& path);

  struct CachedText {
    TextEntry entry;
    std::list<std::string>::iterator use;  // position in recent_, newest first
  };

  std::map<std::string, float> fitted_sizes_;
  // Keyed by the arguments and whether the language is a CJK one (it sets the smallest size),
  // then the text. Emptied when full: the texts of the next frame are fitted again.
  std::unordered_map<std::string, Fitted> fitted_texts_;
  std::unordered_map<std::string, std::vector<std::string>> wrapped_texts_;
  SDL_Renderer* renderer_;
  int output_width_, output_height_;
  float scale_, offset_x_, offset_y_;
  std::map<std::string, std::string> font_files_;
  std::map<int, TTF_Font*> fonts_;
  std::map<std::string, CachedText> text_textures_;
  std::list<std::string> recent_;

  // The layer's texture and what it was drawn for; LayerReady answers true when the texture
  // holds `key`'s drawing, and otherwise (when it can) makes the texture the renderer's target.
  bool LayerReady(uint64_t key);
  bool EndLayer();  // back to the window; false when the layer was drawn directly
  void CopyLayer();
  SDL_Texture* layer_ = nullptr;
  uint64_t layer_key_ = 0;
  bool layer_holds_ = false;  // the texture holds the drawing for layer_key_
  bool layer_drawing_ = false;
};
