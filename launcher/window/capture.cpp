/*
 * Renders the main screen into a surface in memory and writes that surface out as a PNG. The
 * surface comes first, then a software renderer bound to it, then the canvas, fonts, art, state
 * and layout that the drawing relies on. The hover word is applied just before drawing, so the
 * picture can show a control as if the pointer were over it.
 */
#include "launcher/window/capture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/log.h"
#include "launcher/window/art.h"
#include "launcher/window/launcher.h"
#include "launcher/window/window_setup.h"

namespace {

// An unknown word leaves the hover as it was. `stay` and `option` count only while the warning or
// a list is open; `option` marks index 1, the second row.
void SetHover(Launcher& l, const std::string& hover) {
  if (hover == "start") l.hover = kHitStart;
  if (hover == "quit") l.hover = kHitQuit;
  if (hover == "stay" && l.warning_shown) l.hover = kHitStay;
  if (hover == "switch") l.hover = kHitNoticeSwitch;
  if (hover == "option" && l.open_list != kNoList) {
    l.hover = kHitListRow;
    l.hover_item = 1;
  }
}

void ReportNoRenderer() {
  ReportStartupFailure(Lang::Get("launcher.Launcher.could_not_start_drawing_the",
                                 "Could not start drawing the launcher (no graphics renderer)."),
                       SDL_GetError());
}

}  // namespace

int CaptureScreen(Launcher& launcher, const std::string& path, int width, int height,
                  const std::string& hover) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    ReportNoRenderer();
    return 1;
  }
  launcher.renderer = SDL_CreateSoftwareRenderer(surface);
  if (!launcher.renderer) {
    ReportNoRenderer();
    SDL_FreeSurface(surface);
    return 1;
  }
  launcher.canvas = std::make_unique<Canvas>(launcher.renderer, width, height);
  LoadFonts(*launcher.canvas);
  launcher.FinishArt();
  launcher.RefreshState();
  launcher.Layout();
  SetHover(launcher, hover);
  launcher.Draw(true);
  const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
  if (!saved) {
    ReportStartupFailure(FormatText(Lang::TFmt("launcher.Launcher.could_not_write_the_picture",
                                               "Could not write the picture %s"),
                                    path),
                         SDL_GetError());
  }
  CloseWindow(launcher);  // textures, Canvas and renderer; there is no window
  // Freed only after the renderer, which draws straight into these pixels.
  SDL_FreeSurface(surface);
  return saved ? 0 : 1;
}
