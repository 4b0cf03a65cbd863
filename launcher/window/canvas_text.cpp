// Text on the Canvas: measuring, the cached text textures, drawing one line, and fitting a text
// into a box (shrinking, then cutting with "..") or wrapping a paragraph into lines, both kept for
// the next frames.
//
// A translation row can be any length. Fitting stays bounded however long it is: a text longer
// than kProbeBytes is first measured by its beginning, and the cut is found by halving over the
// places a character may be cut, so the beginnings measured are about as long as the cut text.

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A text longer than this is measured by its beginning first: when that is already wider than the
// box, so is the whole, which then need not be measured (shaping a megabyte takes a while). Every
// text the launcher ships is shorter, so it is always measured whole.
constexpr size_t kProbeBytes = 4096;

// The first kProbeBytes bytes of a longer text, less the bytes of a character cut at the end.
std::string Beginning(const std::string& text) {
  size_t end = kProbeBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The last index in [lo, hi] at which `fits` holds, given that it holds at lo and, from lo up, up
// to some index and no further. Gallops up from lo, then halves: the indices asked about stay
// below about twice the answer.
template <typename Fits>
size_t LastFitting(size_t lo, size_t hi, Fits&& fits) {
  size_t fails = hi + 1;  // the lowest index known not to fit
  for (size_t step = 1; lo + step <= hi; step *= 2) {
    if (!fits(lo + step)) {
      fails = lo + step;
      break;
    }
    lo += step;
  }
  while (fails - lo > 1) {
    const size_t mid = lo + (fails - lo) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      fails = mid;
    }
  }
  return lo;
}

// The arguments of a fitting or a wrapping as a key prefix; the floats exactly, in hexadecimal.
std::string CacheKey(int kind, float size, float box, int lines, bool cjk_language) {
  char key[96];
  std::snprintf(key, sizeof key, "%d|%a|%a|%d|%d|", kind, static_cast<double>(size),
                static_cast<double>(box), lines, cjk_language ? 1 : 0);
  return key;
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
  const bool cjk_language = Lang::IsCjk(Lang::Current());
  std::string key = CacheKey(kind, size, box, 0, cjk_language) + text;
  auto found = fitted_texts_.find(key);
  if (found == fitted_texts_.end()) {
    if (fitted_texts_.size() >= kFitCacheLimit) fitted_texts_.clear();
    Fitted fitted = Fit(text, kind, size, box, cjk_language);
    found = fitted_texts_.emplace(std::move(key), std::move(fitted)).first;
  }
  if (found->second.cut && OverflowReportWanted()) {
    const int measuring = KindFor(kind, text);
    const float minimum = SmallestSize(kind, measuring, cjk_language);
    float width = 0;
    const float need = TryMeasure(measuring, text, minimum, width) ? width : 0;
    std::fprintf(stderr, "UNFIT launcher %s need=%.0f box=%.0f size=%.0f | %s\n",
                 Lang::Current().c_str(), need, box, minimum, text.c_str());
  }
  return found->second.text;
}

bool Canvas::WholeFits(int measuring, const std::string& text, float size, float box,
                       bool unmeasured) {
  float width = 0;
  if (text.size() > kProbeBytes && TryMeasure(measuring, Beginning(text), size, width) &&
      width > box) {
    return false;
  }
  return TryMeasure(measuring, text, size, width) ? width <= box : unmeasured;
}

float Canvas::SmallestSize(int kind, int measuring, bool cjk_language) const {
  const bool cjk = cjk_language || measuring == kCjk || kind == kCjk;
  return (cjk ? 13.0f : 11.0f) - (kind == kSans ? 1.0f : 0.0f);
}

Canvas::Fitted Canvas::Fit(const std::string& text, int kind, float size, float box,
                           bool cjk_language) {
  const int measuring = KindFor(kind, text);
  if (WholeFits(measuring, text, size, box, box >= 0)) return {text, false};
  const float minimum = SmallestSize(kind, measuring, cjk_language);
  for (float s = size - 1; s >= minimum; s -= 1) {
    if (WholeFits(measuring, text, s, box, false)) {
      fitted_sizes_[FitKey(kind, size, text)] = s;
      return {text, false};
    }
  }
  return {CutToFit(text, kind, size, box), true};
}

// The longest beginning of the text, cut between characters, that fits with ".." at the requested
// size; ".." alone when none does. A longer beginning is no narrower in the same face, so the
// longest is found by halving (LastFitting). The face changes once: beginnings that reach the
// first wide character are measured in the CJK face, when there is one, and are tried first, as a
// cut made from the end meets them first.
std::string Canvas::CutToFit(const std::string& text, int kind, float size, float box) {
  const std::vector<size_t> cuts = CutPoints(text);
  auto fits = [&](size_t i) {
    if (i == 0) return true;  // ".." alone is what is left when nothing fits
    const std::string candidate = text.substr(0, cuts[i]) + "..";
    return WholeFits(KindFor(kind, candidate), candidate, size, box, box >= 0);
  };
  size_t wide = cuts.size();  // the first cut whose beginning holds a wide character
  if (KindFor(kind, text) != kind) {
    wide = static_cast<size_t>(
        std::upper_bound(cuts.begin(), cuts.end(), FirstWideCharacter(text)) - cuts.begin());
  }
  const size_t last = wide < cuts.size() && fits(wide) ? LastFitting(wide, cuts.size() - 1, fits)
                                                       : LastFitting(0, wide - 1, fits);
  return text.substr(0, cuts[last]) + "..";
}

std::vector<std::string> Canvas::WrapText(const std::string& text, float size, float width,
                                          int max_lines) {
  std::string key = CacheKey(kSans, size, width, max_lines, Lang::IsCjk(Lang::Current())) + text;
  auto found = wrapped_texts_.find(key);
  if (found == wrapped_texts_.end()) {
    if (wrapped_texts_.size() >= kFitCacheLimit) wrapped_texts_.clear();
    std::vector<std::string> lines = Wrap(text, size, width, max_lines);
    found = wrapped_texts_.emplace(std::move(key), std::move(lines)).first;
  }
  return found->second;
}

std::vector<std::string> Canvas::Wrap(const std::string& text, float size, float width,
                                      int max_lines) {
  const size_t last_allowed = max_lines > 0 ? static_cast<size_t>(max_lines - 1) : SIZE_MAX;
  std::vector<std::string> lines;
  std::string line;
  size_t joined = 0;  // bytes of the finished lines that join the last allowed one
  bool rest_joined = false;
  const std::vector<WrapToken> tokens = SplitWrapTokens(text);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const WrapToken& token = tokens[i];
    if (lines.size() >= last_allowed && joined + line.size() > kProbeBytes) {
      // The joined last line is already longer than what FitText measures of a long text before
      // it cuts (kProbeBytes), so where the rest would break changes nothing that is drawn: it
      // joins as written, without measuring a line of it.
      for (; i < tokens.size(); ++i) {
        if (tokens[i].space_before) line += ' ';
        line += tokens[i].text;
      }
      rest_joined = true;
      break;
    }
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
      if (lines.size() >= last_allowed) joined += line.size() + 1;
      lines.push_back(line);
      line = token.text;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (max_lines > 0 && (static_cast<int>(lines.size()) > max_lines || rest_joined)) {
    std::string& last = lines[static_cast<size_t>(max_lines - 1)];
    for (size_t i = static_cast<size_t>(max_lines); i < lines.size(); ++i) last += " " + lines[i];
    lines.resize(static_cast<size_t>(max_lines));
    lines.back() = FitText(lines.back(), kSans, size, width);
  }
  return lines;
}
