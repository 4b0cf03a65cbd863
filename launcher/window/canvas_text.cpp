// Text on the Canvas: measuring, the cached text textures, drawing one line, and fitting a text
// into a box (shrinking, then cutting with "..") or wrapping a paragraph into lines.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lang/lang.h"
#include "launcher/window/canvas.h"
#include "launcher/window/text_units.h"

namespace {

int RoundHalfUp(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

bool OverflowReportWanted() {
  const char* value = std::getenv("UMBRAVEL_TEXT_OVERFLOW");
  return value && value[0] == '1';
}

}  // namespace

int Canvas::KindFor(int kind, const std::string& text) const {
  return (!font_paths[kCjk].empty() && HasWideCharacters(text)) ? kCjk : kind;
}

std::string Canvas::FitKey(int kind, float size, const std::string& text) {
  return std::to_string(kind) + "|" + std::to_string(static_cast<int>(size * 10)) + "|" + text;
}

const Canvas::TextEntry* Canvas::TextTexture(int kind, const std::string& text, Colour colour,
                                             float size) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%d|%ld|%02x%02x%02x|", kind,
                static_cast<long>(PixelSize(size)), Red(colour), Green(colour), Blue(colour));
  const std::string key = prefix + text;
  if (auto found = text_textures_.find(key); found != text_textures_.end()) {
    recent_.splice(recent_.begin(), recent_, found->second.use);  // now the newest
    return &found->second.entry;
  }
  TTF_Font* font = Font(kind, size);
  if (!font) return nullptr;
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended(font, text.c_str(), {Red(colour), Green(colour), Blue(colour), 255});
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer(), surface);
  const TextEntry entry{texture, surface->w, surface->h};
  SDL_FreeSurface(surface);
  if (!texture) return nullptr;
  if (text_textures_.size() >= kTextCacheLimit) {
    const auto oldest = text_textures_.find(recent_.back());
    SDL_DestroyTexture(oldest->second.entry.texture);
    text_textures_.erase(oldest);
    recent_.pop_back();
  }
  recent_.push_front(key);
  return &text_textures_.emplace(key, CachedText{entry, recent_.begin()}).first->second.entry;
}

bool Canvas::TryMeasure(int kind, const std::string& text, float size, float& width) {
  width = 0;
  if (text.empty()) return true;
  TTF_Font* font = Font(kind, size);
  int w = 0, h = 0;
  if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return false;
  width = static_cast<float>(w) / scale();
  return true;
}

float Canvas::Measure(int kind, const std::string& text, float size) {
  float width = 0;
  return TryMeasure(kind, text, size, width) ? width : 0;
}

void Canvas::DrawText(const std::string& text, int kind, Colour colour, int align, bool shadow,
                      float x, float y, float size) {
  if (text.empty()) return;
  if (auto fitted = fitted_sizes_.find(FitKey(kind, size, text)); fitted != fitted_sizes_.end()) {
    y += (size - fitted->second) * 0.45f;
    size = fitted->second;
  }
  kind = KindFor(kind, text);
  const TextEntry* entry = TextTexture(kind, text, colour, size);
  if (!entry) return;
  float px = PixelX(x);
  if (align == kRight) px -= static_cast<float>(entry->width);
  if (align == kCentre) px -= static_cast<float>(entry->width) / 2;
  const int ix = RoundHalfUp(px), iy = RoundHalfUp(PixelY(y));
  if (shadow) {
    // `entry` is the newest in the cache, so making the shadow's texture cannot evict it.
    if (const TextEntry* dark = TextTexture(kind, text, palette::kInk, size)) {
      const int d = LineWidth();
      const SDL_Rect at{ix + d, iy + d, dark->width, dark->height};
      SDL_RenderCopy(renderer(), dark->texture, nullptr, &at);
    }
  }
  const SDL_Rect at{ix, iy, entry->width, entry->height};
  SDL_RenderCopy(renderer(), entry->texture, nullptr, &at);
}

float Canvas::CapCenterY(int kind, float top, float height, float size) {
  TTF_Font* font = Font(kind, size);
  if (!font) return top;
  const int ascent = TTF_FontAscent(font);
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  const int cap = TTF_GlyphMetrics32(font, 'H', &minx, &maxx, &miny, &maxy, &advance) == 0
                      ? maxy
                      : ascent * 7 / 10;
  return top + height * 0.5f - (static_cast<float>(ascent) - cap * 0.5f) / scale();
}

std::string Canvas::FitText(const std::string& text, int kind, float size, float box) {
  const int measuring = KindFor(kind, text);
  float width = 0;
  const bool measured = TryMeasure(measuring, text, size, width);
  if (measured ? width <= box : box >= 0) return text;

  const bool cjk = Lang::IsCjk(Lang::Current()) || measuring == kCjk || kind == kCjk;
  const float minimum = (cjk ? 13.0f : 11.0f) - (kind == kSans ? 1.0f : 0.0f);
  for (float s = size - 1; s >= minimum; s -= 1) {
    if (TryMeasure(measuring, text, s, width) && width <= box) {
      fitted_sizes_[FitKey(kind, size, text)] = s;
      return text;
    }
  }
  if (OverflowReportWanted()) {
    const float need = TryMeasure(measuring, text, minimum, width) ? width : 0;
    std::fprintf(stderr, "UNFIT launcher %s need=%.0f box=%.0f size=%.0f | %s\n",
                 Lang::Current().c_str(), need, box, minimum, text.c_str());
  }
  // Cut whole characters from the end until the rest and ".." fit at the requested size.
  std::string rest = text;
  while (!rest.empty()) {
    const std::string candidate = rest + "..";
    const bool ok = TryMeasure(KindFor(kind, candidate), candidate, size, width);
    if (ok ? width <= box : box >= 0) break;
    rest.resize(LastClusterStart(rest.data(), rest.size()));
  }
  return rest + "..";
}

std::vector<std::string> Canvas::WrapText(const std::string& text, float size, float width,
                                          int max_lines) {
  std::vector<std::string> lines;
  std::string line;
  for (const WrapToken& token : SplitWrapTokens(text)) {
    if (line.empty()) {
      line = token.text;  // a single long word is never broken
      continue;
    }
    const std::string candidate = line + (token.space_before ? " " : "") + token.text;
    float w = 0;
    const bool measured = TryMeasure(KindFor(kSans, candidate), candidate, size, w);
    if (!measured || w <= width) {
      line = candidate;
    } else {
      lines.push_back(line);
      line = token.text;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (max_lines > 0 && static_cast<int>(lines.size()) > max_lines) {
    std::string& last = lines[static_cast<size_t>(max_lines - 1)];
    for (size_t i = static_cast<size_t>(max_lines); i < lines.size(); ++i) last += " " + lines[i];
    lines.resize(static_cast<size_t>(max_lines));
    lines.back() = FitText(lines.back(), kSans, size, width);
  }
  return lines;
}
