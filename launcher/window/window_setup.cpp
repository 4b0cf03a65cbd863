#include "launcher/window/window_setup.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lang/lang.h"
#include "launcher/environment.h"
#include "launcher/log.h"
#include "launcher/window/art.h"

namespace {

// SDL asks this for every press on the window: the background drags it, controls do not.
SDL_HitTestResult HitTestCallback(SDL_Window* window, const SDL_Point* point, void* data) {
  auto& launcher = *static_cast<Launcher*>(data);
  if (!launcher.canvas || launcher.open_list != kNoList) return SDL_HITTEST_NORMAL;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const SDL_FPoint p = launcher.canvas->DesignPoint(static_cast<float>(point->x),
                                                    static_cast<float>(point->y), w, h);
  if (launcher.warning_shown && launcher.rects[kWarningBox].Contains(p.x, p.y)) {
    return SDL_HITTEST_NORMAL;
  }
  int item = -1;
  return launcher.HitTest(p.x, p.y, item) == kHitNothing ? SDL_HITTEST_DRAGGABLE
                                                          : SDL_HITTEST_NORMAL;
}

// The icon is the emblem's picture; loaded here when the emblem has none.
void SetIcon(SDL_Window* window, const ImageSlot& emblem) {
  if (emblem.Drawable()) {
    SDL_SetWindowIcon(window, emblem.surface);
    return;
  }
  const std::string path = FindIcon();
  if (path.empty()) return;
  if (SDL_Surface* icon = IMG_Load(path.c_str())) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
}

// The window's size in pixels, which the renderer's output will have.
Size WindowPixels(SDL_Window* window) {
  int w = 0, h = 0;
#if SDL_VERSION_ATLEAST(2, 26, 0)
  SDL_GetWindowSizeInPixels(window, &w, &h);
#else
  SDL_GetWindowSize(window, &w, &h);  // a high-density display then draws its first frame here
#endif
  return {w, h};
}

void MakeCanvas(Launcher& launcher) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(launcher.renderer, &w, &h);
  launcher.canvas.reset();  // the old one's textures and fonts go first
  launcher.canvas = std::make_unique<Canvas>(launcher.renderer, w, h);
  LoadFonts(*launcher.canvas);
}

}  // namespace

Size WindowSizeFor(Size desktop) {
  const double dw = desktop.width, dh = desktop.height;
  double w = std::max(dw / 2, 1280.0);
  if (w * 9 / 16 > dh * 0.9) w = dh * 0.9 * 16 / 9;
  const int width = static_cast<int>(std::min(w, dw * 0.9));
  const int height = width * 9 / 16;
  return {width, height};
}

bool OpenWindow(Launcher& launcher) {
  const Size size = WindowSizeFor(launcher.desktop);
  if (std::getenv("UMBRAVEL_LAUNCHER_DEBUG")) {  // any value, even an empty one
    std::fprintf(stderr, "launcher window %dx%d (xScale %.3f userScale %.3f desktop %dx%d)\n",
                 size.width, size.height, 1.0, 1.0, launcher.desktop.width,
                 launcher.desktop.height);
  }
  launcher.window = SDL_CreateWindow(
      "Umbravel Emberwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
      size.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!launcher.window) {
    ReportStartupFailure(Lang::Get("launcher.Launcher.could_not_open_the_launcher",
                                   "Could not open the launcher's window."),
                         SDL_GetError());
    return false;
  }
  // The first frame is drawn on a thread of its own while SDL makes the renderer.
  launcher.first_frame.Start(launcher, WindowPixels(launcher.window));
  // The launcher types no text (a key is pasted from the clipboard), so no input method is
  // started for it.
  SDL_StopTextInput();
  launcher.renderer = SDL_CreateRenderer(launcher.window, -1,
                                         SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!launcher.renderer) launcher.renderer = SDL_CreateRenderer(launcher.window, -1, 0);
  if (!launcher.renderer) {
    const std::string detail = SDL_GetError();
    launcher.first_frame.Wait();
    SDL_DestroyWindow(launcher.window);
    launcher.window = nullptr;
    ReportStartupFailure(Lang::Get("launcher.Launcher.could_not_start_drawing_the",
                                   "Could not start drawing the launcher (no graphics renderer)."),
                         detail);
    return false;
  }
  // The pictures were decoded, and the first frame drawn, while SDL made the window and the
  // renderer.
  launcher.first_frame.Wait();
  launcher.FinishArt();
  SetIcon(launcher.window, launcher.emblem);
  MakeCanvas(launcher);
  SDL_SetWindowHitTest(launcher.window, HitTestCallback, &launcher);
  return true;
}

void ShowWindow(Launcher& launcher, const std::function<void()>& draw_frame) {
  if (!PresentPicture(launcher.renderer, launcher.first_frame.Take())) draw_frame();
  int w = 0, h = 0;
  SDL_GetWindowSize(launcher.window, &w, &h);
  SDL_RendererInfo info{};
  const bool known = SDL_GetRendererInfo(launcher.renderer, &info) == 0 && info.name;
  LogLine("window: " + std::to_string(w) + "x" + std::to_string(h) + ", renderer " +
          (known ? info.name : "?"));
  SDL_ShowWindow(launcher.window);
  SDL_RaiseWindow(launcher.window);
  LogLine("show");
  draw_frame();
}

void RebuildCanvas(Launcher& launcher) {
  if (launcher.renderer) MakeCanvas(launcher);
}

void CloseWindow(Launcher& launcher) {
  launcher.first_frame.Wait();
  launcher.DropDrawing();
  if (launcher.renderer) SDL_DestroyRenderer(launcher.renderer);
  if (launcher.window) SDL_DestroyWindow(launcher.window);
  launcher.renderer = nullptr;
  launcher.window = nullptr;
}

void Launcher::DropDrawing() {
  background.DropTexture();
  logo.DropTexture();
  emblem.DropTexture();
  canvas.reset();
}

Launcher::~Launcher() { CloseWindow(*this); }
