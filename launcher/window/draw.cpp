// Launcher::Draw: the whole main screen, redrawn from the state on every pass.
//
// [SECTION] backdrop: background picture, veils, panel
// [SECTION] header: window buttons, logo, edition word, divider
// [SECTION] choices: rows, language selector, description, status line, notice
// [SECTION] lower panel: Advanced fold, switches, emblem, buttons, website sign-in
// [SECTION] overlays: open list, Original warning

#include <algorithm>
#include <cmath>

#include "lang/lang.h"
#include "launcher/launch_settings.h"
#include "launcher/window/launcher.h"
#include "launcher/window/widgets.h"

using namespace palette;

namespace {

// The drawing below takes 906 as the panel's left edge and 420 as its width: 906 + 420 / 2 = 1116.
constexpr float kCentreX = 1116;  // the panel's middle

float Fl(int v) { return static_cast<float>(v); }

// Three scarlet rings outside a hovered button.
void Glow(Canvas& c, const Rect& r) {
  // One alpha per ring, fading outwards. The third ring has d = 3: it starts 3 units up and left
  // and is 6 units wider and taller, so it stays centred on the button.
  const uint8_t alphas[] = {110, 70, 30};
  for (int i = 0; i < 3; ++i) {
    const float d = static_cast<float>(i + 1);
    DrawOutline(c, kScarlet, alphas[i], {r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d});
  }
}

// [SECTION] backdrop ---------------------------------------------------------------------------

// The picture and its veils: the same every frame until the canvas (its size) or the picture
// changes.
void DrawPictureAndVeils(Launcher& l, Canvas& c) {
  const int W = c.output_width(), H = c.output_height();
  // Clearing first gives the veils a solid ground even when there is no picture to draw.
  SDL_SetRenderDrawColor(c.renderer(), Red(kNight), Green(kNight), Blue(kNight), 255);
  SDL_RenderClear(c.renderer());
  if (l.background.Drawable()) {
    const Size cover = CoverSize({l.background.surface->w, l.background.surface->h}, {W, H});
    const float w = Fl(cover.width), h = Fl(cover.height);
    // Half the difference on each side centres the picture. One wider than the output gets a
    // negative x and loses the same strip left and right: 1200 on 1000 starts at -100.
    c.DrawImage(l.background, 255, (W - w) / 2, (H - h) / 2, w, h);
  }
  // The veils are given in pixels; the canvas maps design units, so convert back.
  auto design = [&](float px, float py, float pw, float ph) {
    return Rect{(px - c.offset_x()) / c.scale(), (py - c.offset_y()) / c.scale(), pw / c.scale(),
                ph / c.scale()};
  };
  // The first veil ends at 0.48 + 0.18 = 0.66 of the width with alpha 110, just where the second
  // starts with 110, so no seam shows. The extra pixel on the second and third carries them past
  // the output's edge, so rounding leaves no bare strip.
  c.FillGradientAcross(design(0.48f * W, 0, 0.18f * W, Fl(H)), kNight, 0, kNight, 110);
  c.FillGradientAcross(design(0.66f * W, 0, 0.34f * W + 1, Fl(H)), kNight, 110, kNight, 160);
  c.FillGradient(design(0, 0.74f * H, Fl(W), 0.26f * H + 1), kNight, 0, kNight, 100);
}

void DrawBackdrop(Launcher& l, Canvas& c) {
  // Only the picture and veils go through the layer. The panel is drawn directly on every pass,
  // because its rectangle comes from the layout.
  c.Layer(l.background.generation, [&] { DrawPictureAndVeils(l, c); });

  const Rect& p = l.rects[kPanel];
  // The shadow, 6 right and 8 down, must come before the panel that covers most of it; the frame
  // goes last so that neither gradient tints it.
  c.Fill({p.x + 6, p.y + 8, p.w, p.h}, kInk, 110);
  c.FillGradient(p, kWine, 226, kNight, 238);
  c.FillGradient({p.x + 3, p.y + 3, p.w - 6, 200}, kEmber, 200, kWine, 0);
  DrawFrame(c, p, false);
}

// [SECTION] header -----------------------------------------------------------------------------

void DrawHeader(Launcher& l, Canvas& c) {
  DrawWindowButton(c, false, l.hover == kHitMinimise, l.rects[kMinimise]);
  DrawWindowButton(c, true, l.hover == kHitClose, l.rects[kClose]);
  const Rect& logo = l.rects[kLogo];
  if (l.logo.Drawable()) {
    // DrawImage takes output pixels here, while Fill and DrawText take design units, hence the
    // conversion of position and size.
    c.DrawImage(l.logo, 255, c.PixelX(logo.x), c.PixelY(logo.y), logo.w * c.scale(),
                logo.h * c.scale());
  } else {
    c.DrawText("Umbravel", kSerifBold, kPaleGold, kCentre, true, kCentreX, 88, 40);
  }
  // EMBERWAKE, letter-spaced: each letter measured and placed on its own.
  const std::string word = "EMBERWAKE";
  std::vector<float> widths;
  float total = 0;
  for (char letter : word) {
    const std::string one(1, letter);
    // DrawText picks its face through KindFor as well, so measuring with the same choice keeps the
    // widths true to the letters drawn.
    widths.push_back(c.Measure(c.KindFor(kSerifBold, one), one, 17));
    total += widths.back();
  }
  // Nine letters have 8 gaps of 7 units, 56 in all. A gap counted after the last letter would push
  // the word 3.5 units left of centre.
  total += 7 * Fl(static_cast<int>(word.size()) - 1);
  float x = kCentreX - total / 2;
  for (size_t i = 0; i < word.size(); ++i) {
    c.DrawText(std::string(1, word[i]), kSerifBold, kPaleGold, kLeft, true, x,
               l.logo_height + 82, 17);
    x += widths[i] + 7;
  }
  DrawDivider(c, 906 + 26, 906 + 420 - 26, l.shift + 212);
}

// [SECTION] choices ----------------------------------------------------------------------------

void DrawChoiceRows(Launcher& l, Canvas& c) {
  const char* labels[3][2] = {{"launcher.Launcher.version", "Version"},
                              {"launcher.Launcher.resolution", "Resolution"},
                              {"launcher.Launcher.display", "Display"}};
  // `n` indexes the labels and is also added to kHitVersion, so the enum values of these three
  // lists must stay 0, 1 and 2 in this order.
  for (const OpenList list : {kVersionList, kResolutionList, kDisplayList}) {
    const int n = list;  // the rows, their hit codes and the lists share one order
    const Rect& row = l.rects[RowOf(list)];
    c.DrawText(Lang::Get(labels[n][0], labels[n][1]), kSerifBold, kGold, kLeft, true,
               row.x + 2, row.y - 22, 13);
    DrawDropdown(c, l.RowValue(list), l.open_list == list, l.hover == kHitVersion + n, row);
  }
  // Unlike the three rows, the language selector has no label above it: the label is put in front
  // of the value inside the control.
  const Rect& selector = l.rects[kLanguageSelector];
  c.Fill(selector, kNight, 210);
  DrawDropdown(c, std::string(Lang::Get("launcher.Launcher.language", "Language")) + ":  " +
                      l.RowValue(kLanguageList),
               l.open_list == kLanguageList, l.hover == kHitLanguage, selector);
}

// The edition's description; returns how many lines were drawn.
int DrawDescription(Launcher& l, Canvas& c) {
  // Lines are 18 units apart, so a box 40 high holds 2. A box lower than 18 draws nothing and
  // returns 0, which lets the status line move up.
  const Rect& box = l.rects[kDescription];
  const int lines = static_cast<int>(std::floor(box.h / 18));
  if (lines <= 0) return 0;
  const std::string text =
      l.choices.edition == kOriginal
          ? Lang::Get("launcher.Launcher.the_game_as_it_first",
                      "The game as it first looked: its own art, windows and resolutions, keeping "
                      "today's stability fixes.")
          : Lang::Get("launcher.Launcher.the_remastered_game_sharper_characters",
                      "The remastered game: sharper characters, monsters and items, the new "
                      "windows and HUD, weather and a smooth camera.");
  // At most three lines, even in a taller box. The early return above matters here: WrapText takes
  // a limit of 0 as no limit at all. Text beyond the last line is joined to it and then shrunk or
  // cut by FitText.
  const auto wrapped = c.WrapText(text, 13, 364, std::min(lines, 3));
  for (size_t i = 0; i < wrapped.size(); ++i) {
    c.DrawText(wrapped[i], kSans, kAsh, kLeft, false, 934, box.y + 18 * Fl(static_cast<int>(i)), 13);
  }
  return static_cast<int>(wrapped.size());
}

void DrawStatusLine(Launcher& l, Canvas& c, int description_lines) {
  const Rect& status = l.rects[kStatusLine];
  // The line moves up when the description needs less than its box. With the description at y =
  // 300 and 2 lines drawn, it sits at 300 + 36 + 6 = 342, or at its own place if that is higher.
  const float top = std::min(status.y, l.rects[kDescription].y + 18 * Fl(description_lines) + 6);
  float S = status.h > 0 ? status.h : 20;
  std::string text;
  Colour diamond = kGold, ink = kPaleGold;
  // An error message wins over the sign-in status, and that wins over the launch description. The
  // first two are drawn even when the layout gives the row no height, which is why `S` falls back
  // to 20; the description needs a row of its own.
  if (!l.message.empty()) {
    text = l.message;
    diamond = ink = kScarlet;
  } else if (!l.signin_status.empty()) {
    text = l.signin_status;
    S = 20;
  } else if (status.h > 0) {
    text = MakeLaunchSettings(l.choices, l.desktop).description;
  }
  if (text.empty()) return;
  DrawDiamond(c, 934 + 4, top + S / 2, 3.5f, diamond);
  // FitText may settle on a smaller size and returns only the text. DrawText looks that size up by
  // kind, requested size and text, so both calls must be given the same kind and size (13 here),
  // or the text would be drawn too wide.
  c.DrawText(c.FitText(text, kSans, 13, 364 - 16), kSans, ink, kLeft, false, 934 + 15,
             c.CapCenterY(kSans, top, S, 13), 13);
}

void DrawNotice(Launcher& l, Canvas& c) {
  const Rect& box = l.rects[kNoticeBox];
  // A box without height means that the notice is not on show.
  if (box.h <= 0) return;
  const Rect& button = l.rects[kNoticeSwitch];
  c.Fill(box, kInk, 200);
  DrawOutline(c, kUmber, 255, box);
  // The middle of the strip between the box's top edge and the button. The title below is centred
  // on the same strip: with the box at 400 and the button at 430, both centre on 416.
  const float mid = (box.y + 2 + button.y) / 2;
  DrawDiamond(c, box.x + 13, mid, 3.5f, kScarlet);
  const std::string title = c.FitText(
      Lang::Get("launcher.Launcher.original_mode_is_not_maintained_2", "Original mode is not maintained."),
      kSerifBold, 14, box.w - 32);
  c.DrawText(title, kSerifBold, kPaleGold, kLeft, true, box.x + 24,
             c.CapCenterY(kSerifBold, box.y + 2, button.y - box.y - 2, 14), 14);
  const bool hover = l.hover == kHitNoticeSwitch;
  const bool pressed = l.pressing && l.pressed == kHitNoticeSwitch && hover;
  if (hover) Glow(c, button);
  Colour top = hover ? kDuskRed : kCrimson, bottom = hover ? kCrimson : kEmber;
  // Swapping the colours turns the gradient over, so the button looks pushed in; the label also
  // moves down by one unit. Pressed implies hover, so the hover colours are the ones swapped.
  if (pressed) std::swap(top, bottom);
  c.FillGradient(button, top, 245, bottom, 245);
  DrawOutline(c, hover ? kPaleGold : kGold, 255, button);
  const std::string label = c.FitText(
      Lang::Get("launcher.Launcher.switch_to_emberwake_for_all", "Switch to Emberwake for all updates"),
      kSerifBold, 14, button.w - 16);
  c.DrawText(label, kSerifBold, kParchment, kCentre, true, button.x + button.w / 2,
             c.CapCenterY(kSerifBold, pressed ? button.y + 1 : button.y, button.h, 14), 14);
}

// [SECTION] lower panel ------------------------------------------------------------------------

void DrawAdvanced(Launcher& l, Canvas& c) {
  // The Original edition has no Advanced section, so not even the fold's heading is drawn for it.
  if (l.choices.edition != kEmberwake) return;
  const Rect& fold = l.rects[kAdvancedFold];
  const Colour colour = l.hover == kHitFold ? kPaleGold : kGold;
  const float cx = fold.x + 6, cy = fold.y + 13;
  // The triangle points down while the fold is open and right while it is closed.
  if (l.choices.advanced) {
    c.FillConvex({{cx - 5, cy - 2.5f}, {cx + 5, cy - 2.5f}, {cx, cy + 3}}, colour, 255);
  } else {
    c.FillConvex({{cx - 2.5f, cy - 5}, {cx + 3, cy}, {cx - 2.5f, cy + 5}}, colour, 255);
  }
  const std::string word = Lang::Get("launcher.Launcher.advanced", "Advanced");
  c.DrawText(word, kSerifBold, colour, kLeft, true, fold.x + 18,
             c.CapCenterY(kSerifBold, fold.y, fold.h, 14), 14);
  // The rule starts 12 units after the word, whatever its translated width, and ends at the fold's
  // right edge. With the fold at 934, 364 wide, and a word of 60, it starts at 1024 and runs 274
  // units to 1298.
  const float after = fold.x + 18 + c.Measure(c.KindFor(kSerifBold, word), word, 14) + 12;
  c.HLine(after, fold.y + fold.h / 2, fold.x + fold.w - after, kUmber, 170);
  if (!l.choices.advanced) return;
  const char* labels[6][2] = {{"launcher.Launcher.k_world_art", "4K world art"},
                              {"launcher.Launcher.weather_effects", "Weather effects"},
                              {"launcher.Launcher.smooth_camera", "Smooth camera"},
                              {"launcher.Launcher.sharp_interface", "Sharp interface"},
                              {"launcher.Launcher.coloured_lights", "Coloured lights"},
                              {"launcher.Launcher.soft_shadows", "Soft shadows"}};
  // Entry i must be the setting named by labels[i], and the same i picks the hit code and the
  // rectangle. Moving an entry in one list alone would show one switch's state under another's
  // name.
  const bool on[6] = {l.choices.world_art,       l.choices.weather,      l.choices.smooth_camera,
                      l.choices.sharp_interface, l.choices.color_lights, l.choices.soft_shadows};
  for (int i = 0; i < 6; ++i) {
    DrawSwitch(c, Lang::Get(labels[i][0], labels[i][1]), on[i], l.hover == kHitFirstSwitch + i,
               l.rects[kFirstSwitch + i]);
  }
}

void DrawEmblem(Launcher& l, Canvas& c) {
  if (!l.emblem.Drawable()) return;
  const Rect& notice = l.rects[kNoticeBox];
  const Rect& status = l.rects[kStatusLine];
  const Rect& fold = l.rects[kAdvancedFold];
  // Starts below the fold, then moves below whatever is shown there instead: the notice if there
  // is one, else the status line in Original, else the last of the six open switches.
  float top = fold.y + fold.h + 16;
  if (notice.h > 0) {
    top = notice.y + notice.h + 16;
  } else if (l.choices.edition == kOriginal) {
    top = status.y + status.h + 16;
  } else if (l.choices.advanced) {
    top = l.rects[kFirstSwitch + 5].y + 30 + 16;
  }
  const float bottom = 594 - 16;
  // The emblem takes the free height up to 104 and is left out below 56. From top = 440 there are
  // 138 units, so it is 104 wide at x = 1064 and y = 457; from top = 530 there are 48, so nothing
  // is drawn.
  const float size = std::min(bottom - top, 104.0f);
  if (size < 56) return;
  const float x = 906 + (420 - size) / 2, y = top + (bottom - top - size) / 2;
  c.DrawImage(l.emblem, 46, c.PixelX(x), c.PixelY(y), size * c.scale(), size * c.scale());
}

// Both must hold: the press began on this control and the pointer is still over it. Sliding off
// lifts the button again while the mouse button is held.
bool Pressed(const Launcher& l, Hit hit) {
  return l.pressing && l.pressed == hit && l.hover == hit;
}

// The Start button's words: what it does now (Launcher::StartMode), told apart by phase where
// two phases share a mode.
std::string StartLabel(const Launcher& l) {
  using Phase = update::Updater::Phase;
  switch (l.StartMode()) {
    case kUpdate: return Lang::Get("launcher.Launcher.update", "Update");
    case kPause:
      // Pausing mode reads "Stop" while files are verified and "Pause" in its other phases.
      return l.state.phase == Phase::Verifying ? Lang::Get("launcher.Launcher.stop", "Stop")
                                               : Lang::Get("launcher.Launcher.pause", "Pause");
    case kRetry: return Lang::Get("launcher.Launcher.retry", "Retry");
    case kDisabled:
      // Every disabled phase except installing reads "Checking…". Modes without a case of their
      // own fall through to "Start Game".
      return l.state.phase == Phase::Installing
                 ? Lang::Get("launcher.Launcher.installing", "Installing…")
                 : Lang::Get("launcher.Launcher.checking", "Checking…");
    default: return Lang::Get("launcher.Launcher.start_game", "Start Game");
  }
}

void DrawButtons(Launcher& l, Canvas& c) {
  DrawButton(c, Lang::Get("launcher.Launcher.quit", "Quit"), false, l.hover == kHitQuit,
             Pressed(l, kHitQuit), l.rects[kQuitButton]);
  DrawButton(c, StartLabel(l), true,
             l.hover == kHitStart, Pressed(l, kHitStart), l.rects[kStartButton]);
}

void DrawSignIn(Launcher& l, Canvas& c) {
  using Phase = loopback::Listener::Phase;
  if (!l.SignInSplit()) {
    // A usable key is announced first, even in paste mode; only without one does paste mode change
    // the label.
    const char* label =
        WebLogin::IsUsable(l.request)
            ? Lang::Get("launcher.Launcher.website_key_ready", "Website key ready")
        : l.paste_mode ? Lang::Get("launcher.Launcher.use_the_copied_key", "Use the copied key")
                       : Lang::Get("launcher.Launcher.log_in_with_website", "Log in with website");
    DrawButton(c, label, false, l.hover == kHitSignIn, Pressed(l, kHitSignIn), l.rects[kSignIn]);
    return;
  }
  const bool waiting = l.listener.CurrentPhase() == Phase::Waiting;
  // The left half keeps kHitSignIn, the code of the undivided button, so whatever handles the
  // click has to tell cancelling, retrying and signing in apart by the state.
  DrawButton(c, waiting ? Lang::Get("launcher.Launcher.cancel", "Cancel")
                        : Lang::Get("launcher.Launcher.try_again", "Try again"),
             false, l.hover == kHitSignIn, Pressed(l, kHitSignIn), l.rects[kSignInLeft]);
  DrawButton(c, Lang::Get("launcher.Launcher.paste_a_key", "Paste a key"), false,
             l.hover == kHitPasteKey, Pressed(l, kHitPasteKey), l.rects[kSignInRight]);
}

// [SECTION] overlays ---------------------------------------------------------------------------

void DrawOpenList(Launcher& l, Canvas& c) {
  if (l.open_list == kNoList) return;
  const Rect& box = l.rects[kListBox];
  c.Fill({box.x + 5, box.y + 7, box.w, box.h}, kInk, 130);
  c.FillGradient(box, kWine, 250, kNight, 252);
  const std::vector<std::string> labels = l.OptionLabels(l.open_list);
  const int current = l.CurrentIndex(l.open_list);
  // Stops at the shorter of the two, so a row without a label or a label without a row is never
  // indexed.
  for (size_t i = 0; i < l.list_rows.size() && i < labels.size(); ++i) {
    const Rect& row = l.list_rows[i];
    const bool is_current = static_cast<int>(i) == current;
    const bool hovered = l.hover == kHitListRow && l.hover_item == static_cast<int>(i);
    if (is_current) c.Fill(row, kCrimson, 150);
    if (hovered) {
      // Over the current row's crimson a weaker scarlet is enough, so a row that is both current
      // and hovered still differs from one that is only hovered.
      c.Fill(row, kScarlet, is_current ? 60 : 100);
      c.Fill({row.x, row.y + 4, 2, row.h - 8}, kPaleGold, 255);
    }
    // Leaves 14 units at each side, matching the 14 at which the text starts: a row 300 wide gives
    // the label 272.
    const std::string text = c.FitText(labels[i], kSerif, 15, row.w - 28);
    c.DrawText(text, kSerif, hovered || is_current ? kPaleGold : kParchment, kLeft, true,
               row.x + 14, c.CapCenterY(kSerif, row.y, row.h, 15), 15);
  }
  // Outlined after the rows, so that their fills cannot paint over the border.
  DrawOutline(c, kGold, 255, box);
  DrawOutline(c, kBronze, 255, {box.x + 2, box.y + 2, box.w - 4, box.h - 4});
}

void DrawWarning(Launcher& l, Canvas& c) {
  if (!l.warning_shown) return;
  // Measured in output pixels, so the dimming also covers any margin the design area leaves at the
  // window's edges.
  c.FillPixels({0, 0, c.output_width(), c.output_height()}, kInk, 170);
  const Rect& box = l.rects[kWarningBox];
  c.Fill({box.x + 6, box.y + 8, box.w, box.h}, kInk, 140);
  c.FillGradient(box, kWine, 250, kNight, 252);
  c.FillGradient({box.x + 3, box.y + 3, box.w - 6, 90}, kEmber, 200, kWine, 0);
  DrawFrame(c, box, false);
  const std::string title = c.FitText(
      Lang::Get("launcher.Launcher.original_mode_is_not_maintained", "Original mode is not maintained"),
      kSerifBold, 21, box.w - 56);
  c.DrawText(title, kSerifBold, kPaleGold, kCentre, true, box.x + box.w / 2, box.y + 26, 21);
  DrawDivider(c, box.x + 28, box.x + box.w - 28, box.y + 64);
  const Rect& stay = l.rects[kWarningStay];
  // Lines are 22 apart between 80 below the box's top and 14 above the button. With the box at 200
  // and the button at 400 that is 106 / 22, so 4 lines. At least 1 is asked for, because 0 would
  // lift WrapText's limit.
  const int max_lines = std::max(static_cast<int>(std::floor((stay.y - 14 - (box.y + 80)) / 22)), 1);
  const auto lines = c.WrapText(
      Lang::Get("launcher.Launcher.the_original_version_is_kept",
                "The Original version is kept only as it first was. All updates, fixes and speed "
                "improvements, the new interface and the remastered graphics come to Emberwake "
                "only. We recommend you stay on Emberwake."),
      15, box.w - 56, max_lines);
  const float block = 22 * Fl(static_cast<int>(lines.size()));
  // Centres the lines actually returned in that space. In the same example 4 lines take 88 of the
  // 106 units, so the first starts at 280 + 9 = 289.
  float y = box.y + 80 + (stay.y - 14 - (box.y + 80) - block) / 2;
  for (const std::string& line : lines) {
    c.DrawText(line, kSans, kParchment, kCentre, false, box.x + box.w / 2, y, 15);
    y += 22;
  }
  DrawButton(c, Lang::Get("launcher.Launcher.use_original_anyway", "Use Original anyway"), false,
             l.hover == kHitUseOriginal, Pressed(l, kHitUseOriginal), l.rects[kWarningOriginal]);
  DrawButton(c, Lang::Get("launcher.Launcher.stay_on_emberwake", "Stay on Emberwake"), true,
             l.hover == kHitStay, Pressed(l, kHitStay), stay);
}

}  // namespace

// The layout runs before the canvas is checked, so the rectangles are brought up to date even when
// there is nothing to draw on. After that the order is back to front: each part paints over the
// earlier ones, so the open list and the warning must stay last.
void Launcher::Draw(bool present) {
  Layout();
  if (!canvas) return;
  Canvas& c = *canvas;
  DrawBackdrop(*this, c);
  DrawHeader(*this, c);
  DrawChoiceRows(*this, c);
  // The description is drawn while the argument is evaluated, and its line count then places the
  // status line.
  DrawStatusLine(*this, c, DrawDescription(*this, c));
  DrawNotice(*this, c);
  DrawAdvanced(*this, c);
  DrawEmblem(*this, c);
  DrawButtons(*this, c);
  DrawSignIn(*this, c);
  if (updater) DrawUpdatePanel(c);
  DrawOpenList(*this, c);
  DrawWarning(*this, c);
  // With `present` false the finished frame stays in the renderer, and showing it is left to the
  // caller.
  if (present) SDL_RenderPresent(c.renderer());
}
