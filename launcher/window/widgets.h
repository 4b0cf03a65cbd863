// The window's controls, drawn immediate-mode: each function draws one widget from its
// arguments (a rectangle in design units and flags such as hovered, pressed or open) and keeps
// no state. Where and when each is drawn belongs to the screens. Main thread.
#pragma once

#include <string>
#include <vector>

#include "launcher/window/canvas.h"

// Four one-unit edges just inside `r`.
void DrawOutline(Canvas& c, Colour colour, uint8_t alpha, const Rect& r);
// A filled convex polygon (design units) over a copy pushed 0.9 pixels outward at alpha 102,
// which softens its edge.
void DrawPolygon(Canvas& c, const std::vector<SDL_FPoint>& points, Colour colour);
void DrawDiamond(Canvas& c, float x, float y, float radius, Colour colour);
// The ornamented gold frame with corner brackets and diamonds.
void DrawFrame(Canvas& c, const Rect& r, bool highlighted);
// A sunken, dark field.
void DrawWell(Canvas& c, const Rect& r);
void DrawButton(Canvas& c, const std::string& text, bool primary, bool hover, bool pressed,
                const Rect& r);
void DrawDropdown(Canvas& c, const std::string& text, bool open, bool hover, const Rect& r);
// Nothing when x2 - x1 < 12.
void DrawDivider(Canvas& c, float x1, float x2, float y);
// The minimise (close false) or close button.
void DrawWindowButton(Canvas& c, bool close, bool hover, const Rect& r);
// A check box with its label.
void DrawSwitch(Canvas& c, const std::string& label, bool on, bool hover, const Rect& r);

// A colour a third of the way towards grey 140, as the buttons' top highlight.
Colour Lighter(Colour c);
