/*
 * Draws each control from plain Canvas calls: fills, one-unit lines, convex polygons and fitted
 * text. The order of calls is the stacking order, so a well or gradient comes first, then tints
 * and edges, then glyphs and the label. The small shapes build the larger ones: DrawDiamond goes
 * through DrawPolygon for its soft edge, and DrawButton ends its box with DrawFrame, which itself
 * uses DrawOutline and diamonds. Callers pass design units throughout; DrawOutline alone converts
 * its rectangle to pixels before filling.
 */
#include "launcher/window/widgets.h"

#include <algorithm>
#include <cmath>

using namespace palette;

namespace {

// Moves every edge outward by d and keeps the centre: {10, 10, 20, 20} grown by 1 is {9, 9, 22,
// 22}.
Rect Grow(const Rect& r, float d) { return {r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}; }

// A stroke `thickness` units wide from a to b, as a quadrilateral.
std::vector<SDL_FPoint> Stroke(SDL_FPoint a, SDL_FPoint b, float thickness) {
  // The points must differ, because their distance is a divisor below.
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // (nx, ny) is the direction turned by 90 degrees and cut to half the thickness. For the close
  // button's stroke, dx = dy = 10 and thickness 2 give about (-0.71, 0.71), so the two long sides
  // lie 2 units apart.
  const float nx = -dy / length * thickness / 2, ny = dx / length * thickness / 2;
  return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

// (x, y) is the bracket's outer corner; sx and sy say which way its arms run. The one-unit
// arms lie on the inner side of that corner.
void CornerBracket(Canvas& c, float x, float y, float sx, float sy, float arm) {
  // Lines are given by their left or top end, so an arm running left or up starts `arm` units
  // earlier. For the top right corner at x = 100 with arm 16, the horizontal arm starts at 84 and
  // the vertical one fills 99 to 100.
  c.HLine(sx > 0 ? x : x - arm, sy > 0 ? y : y - 1, arm, kGold);
  c.VLine(sx > 0 ? x : x - 1, sy > 0 ? y : y - arm, arm, kGold);
}

void FramedCornerDiamond(Canvas& c, float x, float y) {
  DrawDiamond(c, x, y, 4, kPaleGold);
  DrawDiamond(c, x, y, 1.6f, kCrimson);
}

}  // namespace

Colour Lighter(Colour c) {
  // Works for channels on both sides of 140: 0 becomes 46, while 200 drops to 180. The result lies
  // between v and 140, so the cast cannot overflow; it only cuts the fraction.
  auto up = [](uint8_t v) { return static_cast<uint8_t>(v + (140 - v) * 0.33); };
  return MakeColour(up(Red(c)), up(Green(c)), up(Blue(c)));
}

void DrawOutline(Canvas& c, Colour colour, uint8_t alpha, const Rect& r) {
  // All four edges come from one pixel rectangle, so they meet exactly at the corners whatever the
  // scale.
  const SDL_Rect p = c.PixelRect(r);
  const int t = c.LineWidth();
  c.FillPixels({p.x, p.y, p.w, t}, colour, alpha);
  c.FillPixels({p.x, p.y + p.h - t, p.w, t}, colour, alpha);
  // The sides leave out the rows already filled by the top and bottom edges. Otherwise the corners
  // would be blended twice and stand out when alpha is below 255.
  c.FillPixels({p.x, p.y + t, t, p.h - 2 * t}, colour, alpha);
  c.FillPixels({p.x + p.w - t, p.y + t, t, p.h - 2 * t}, colour, alpha);
}

void DrawPolygon(Canvas& c, const std::vector<SDL_FPoint>& points, Colour colour) {
  if (points.size() < 3) return;
  // The mean of the corners lies inside a convex polygon, so moving each corner away from it
  // enlarges the shape.
  SDL_FPoint centre{0, 0};
  for (const SDL_FPoint& p : points) {
    centre.x += p.x / static_cast<float>(points.size());
    centre.y += p.y / static_cast<float>(points.size());
  }
  // At a scale of 1.5 this is 0.6 units, so the soft rim stays equally wide on screen at any
  // window size.
  const float push = 0.9f / c.scale();  // 0.9 pixels, in design units
  std::vector<SDL_FPoint> halo;
  for (const SDL_FPoint& p : points) {
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    // The lower limit avoids a division by zero for a corner that coincides with the centre.
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 1e-6f);
    halo.push_back({p.x + dx / length * push, p.y + dy / length * push});
  }
  // The halo goes first: the opaque polygon then covers its middle and leaves just the faint rim
  // visible.
  c.FillConvex(halo, colour, 102);
  c.FillConvex(points, colour, 255);
}

void DrawDiamond(Canvas& c, float x, float y, float r, Colour colour) {
  DrawPolygon(c, {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}, colour);
}

void DrawFrame(Canvas& c, const Rect& r, bool highlighted) {
  // Three nested outlines: ink one unit outside r, gold on its edge and bronze two units in, which
  // leaves a one-unit gap between gold and bronze.
  DrawOutline(c, kInk, 255, Grow(r, 1));
  DrawOutline(c, highlighted ? kPaleGold : kGold, 255, r);
  DrawOutline(c, kBronze, 255, {r.x + 2, r.y + 2, r.w - 4, r.h - 4});
  // A quarter of the shorter side, at most 16: a 200 by 40 button gets arms of 10, a 400 by 300
  // panel gets 16.
  const float arm = std::min(std::min(r.w, r.h) * 0.25f, 16.0f);
  const float left = r.x + 4, top = r.y + 4, right = r.x + r.w - 4, bottom = r.y + r.h - 4;
  CornerBracket(c, left, top, 1, 1, arm);
  CornerBracket(c, right, top, -1, 1, arm);
  CornerBracket(c, left, bottom, 1, -1, arm);
  CornerBracket(c, right, bottom, -1, -1, arm);
  // The diamonds are centred on the corners of r, so they reach past the rectangle and cover the
  // joints of the outlines.
  FramedCornerDiamond(c, r.x, r.y);
  FramedCornerDiamond(c, r.x + r.w, r.y);
  FramedCornerDiamond(c, r.x, r.y + r.h);
  FramedCornerDiamond(c, r.x + r.w, r.y + r.h);
}

void DrawWell(Canvas& c, const Rect& r) {
  c.Fill(r, kInk, 215);
  c.HLine(r.x, r.y, r.w, kInk);
  c.VLine(r.x, r.y, r.h, kInk);
  // Dark top and left edges against lighter bottom and right ones make the field look sunken.
  // Bronze is drawn last and so takes the two corners that both pairs share.
  c.HLine(r.x, r.y + r.h - 1, r.w, kBronze);
  c.VLine(r.x + r.w - 1, r.y, r.h, kBronze);
}

void DrawButton(Canvas& c, const std::string& text, bool primary, bool hover, bool pressed,
                const Rect& r) {
  // While hovered, the button paints up to 3 units outside r.
  if (hover) {
    DrawOutline(c, kScarlet, 110, Grow(r, 1));
    DrawOutline(c, kScarlet, 70, Grow(r, 2));
    DrawOutline(c, kScarlet, 30, Grow(r, 3));
  }
  Colour top = primary ? (hover ? kScarlet : kCrimson) : (hover ? kDuskRed : kWine);
  Colour bottom = primary ? (hover ? kCrimson : kEmber) : (hover ? kEmber : kNight);
  // Swapping before Lighter is called matters: the highlight is made from the colour now at the
  // top. The second swap then moves that highlight to the bottom line and puts ink on the upper
  // one, so the light seems to come from below.
  if (pressed) std::swap(top, bottom);
  c.FillGradient(r, top, 245, bottom, 245);
  Colour upper = Lighter(top), lower = kInk;
  if (pressed) std::swap(upper, lower);
  // Both lines lie directly inside the bronze outline that DrawFrame adds at 2 units.
  c.HLine(r.x + 3, r.y + 3, r.w - 6, upper);
  c.HLine(r.x + 3, r.y + r.h - 4, r.w - 6, lower);
  DrawFrame(c, r, hover || pressed);
  const float size = primary ? 18 : 16;
  const std::string label = c.FitText(text, kSerifBold, size, r.w - 16);
  // A pressed label moves down by one unit with the swapped shading.
  const float y = c.CapCenterY(kSerifBold, pressed ? r.y + 1 : r.y, r.h, size);
  c.DrawText(label, kSerifBold, hover || primary ? kParchment : kPaleGold, kCentre, true,
             r.x + r.w / 2, y, size);
}

void DrawDropdown(Canvas& c, const std::string& text, bool open, bool hover, const Rect& r) {
  DrawWell(c, r);
  const bool lit = open || hover;
  if (lit) c.Fill({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, kCrimson, open ? 90 : 60);
  DrawOutline(c, lit ? kPaleGold : kUmber, 255, Grow(r, 1));
  // The separator stands one height from the right end, which makes the arrow's cell square. For a
  // 200 by 30 field it is at 170, the arrow is centred at 185, and the text may run from 12 to
  // 158.
  c.VLine(r.x + r.w - r.h, r.y + 6, r.h - 12, kBronze);
  const float cx = r.x + r.w - r.h / 2, base = r.y + r.h / 2 - 3, tip = r.y + r.h / 2 + 3.6f;
  if (open) {  // pointing up: the base and the tip change places
    c.FillConvex({{cx - 6, tip}, {cx + 6, tip}, {cx, base}}, lit ? kPaleGold : kGold, 255);
  } else {
    c.FillConvex({{cx - 6, base}, {cx + 6, base}, {cx, tip}}, lit ? kPaleGold : kGold, 255);
  }
  const std::string label = c.FitText(text, kSerif, 15, r.w - r.h - 24);
  c.DrawText(label, kSerif, kParchment, kLeft, true, r.x + 12, c.CapCenterY(kSerif, r.y, r.h, 15),
             15);
}

void DrawDivider(Canvas& c, float x1, float x2, float y) {
  // The lines are inset by 5 at both ends, so a shorter span would leave them under 2 units long.
  if (x2 - x1 < 12) return;
  c.HLine(x1 + 5, y, x2 - x1 - 10, kGold);
  c.HLine(x1 + 5, y + 1, x2 - x1 - 10, kUmber);
  // The half unit centres the diamonds on the gold line, which fills y to y + 1.
  DrawDiamond(c, x1 + 3, y + 0.5f, 2.5f, kPaleGold);
  DrawDiamond(c, x2 - 3, y + 0.5f, 2.5f, kPaleGold);
  const float mid = (x1 + x2) / 2;
  DrawDiamond(c, mid, y + 0.5f, 4.5f, kPaleGold);
  DrawDiamond(c, mid, y + 0.5f, 2, kCrimson);
}

void DrawWindowButton(Canvas& c, bool close, bool hover, const Rect& r) {
  DrawWell(c, r);
  if (hover) c.Fill({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, close ? kCrimson : kBronze, 220);
  DrawOutline(c, hover ? kPaleGold : kUmber, 255, Grow(r, 1));
  const Colour glyph = hover ? kParchment : kGold;
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  if (!close) {
    // The bar's lower edge is at cy + 5, level with the lower ends of the close button's cross.
    c.Fill({cx - 5, cy + 3, 10, 2}, glyph, 255);
    return;
  }
  DrawPolygon(c, Stroke({cx - 5, cy - 5}, {cx + 5, cy + 5}, 2), glyph);
  DrawPolygon(c, Stroke({cx - 5, cy + 5}, {cx + 5, cy - 5}, 2), glyph);
}

void DrawSwitch(Canvas& c, const std::string& label, bool on, bool hover, const Rect& r) {
  // The box keeps its 18 units and is centred in the row: a height of 24 puts it 3 units down.
  const Rect box{r.x, r.y + (r.h - 18) / 2, 18, 18};
  DrawWell(c, box);
  DrawOutline(c, hover ? kPaleGold : kUmber, 255, Grow(box, 1));
  if (on) {
    DrawDiamond(c, box.x + 9, box.y + 9, 6, kScarlet);
    DrawDiamond(c, box.x + 9, box.y + 9, 2.5f, kPaleGold);
  }
  const std::string text = c.FitText(label, kSerifBold, 13, r.w - 28);
  // Hovering decides the label's colour before the on state does.
  const Colour colour = hover ? kPaleGold : on ? kParchment : kAsh;
  c.DrawText(text, kSerifBold, colour, kLeft, true, r.x + 27,
             c.CapCenterY(kSerifBold, r.y, r.h, 13), 13);
}
