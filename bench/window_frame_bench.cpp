// Drawing cost of a frame like the launcher's: a 1366 x 768 software renderer, a background
// picture, frames, buttons, drop-downs, switches, dividers and a paragraph, with the caches
// warm (fonts open, texts rendered, the picture scaled). BM_Frame draws everything; BM_TextOnly
// draws only the texts of the same frame, so their ratio is the share spent in text.

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "launcher/window/art.h"
#include "launcher/window/canvas.h"
#include "launcher/window/widgets.h"

namespace {

using namespace palette;

struct Scene {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  Canvas* canvas = nullptr;
  ImageSlot background;

  // SDL_ttf has to be initialised before LoadFonts opens any font, and the canvas needs the
  // renderer, which in turn needs the surface to draw into.
  Scene() {
    TTF_Init();
    setenv("UMBRAVEL_LAUNCHER_ART", "/nonexistent", 1);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1366, 768, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = SDL_CreateSoftwareRenderer(surface);
    canvas = new Canvas(renderer, 1366, 768);
    LoadFonts(*canvas);
    background.surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGBA32);
    // The colour is a raw pixel in the surface's own format: on a little-endian machine RGBA32
    // reads 0xFF201018 as alpha FF, blue 20, green 10, red 18, so the picture is opaque.
    SDL_FillRect(background.surface, nullptr, 0xFF201018);
  }
  // Teardown runs against the order of construction, because the software renderer draws into the
  // surface and must be gone before the surface is freed.
  ~Scene() {
    delete canvas;
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    TTF_Quit();
  }
};

const char* kRows[] = {"Emberwake (remastered)", "1920 × 1080", "Windowed"};
const char* kSwitches[] = {"4K world art", "Weather effects", "Smooth camera",
                           "Sharp interface", "Coloured lights", "Soft shadows"};
const char* kParagraph =
    "The remastered edition with sharper art, new lighting and every update. Your choices are "
    "saved for the next start.";

void DrawTexts(Canvas& c) {
  c.DrawText("EMBERWAKE", kSerifBold, kPaleGold, kCentre, true, 1116, 160, 26);
  for (int i = 0; i < 3; ++i) {
    c.DrawText(kRows[i], kSerif, kParchment, kLeft, true, 946, 250 + 66 * i, 15);
  }
  for (int i = 0; i < 6; ++i) {
    // Fills two columns row by row: i = 3 gives x = 961 + 182 = 1143 and y = 492 + 32 = 524,
    // inside the switch that DrawWidgets places at (1116, 524).
    c.DrawText(kSwitches[i], kSerifBold, kAsh, kLeft, true, 961 + 182 * (i % 2), 492 + 32 * (i / 2), 13);
  }
  float y = 440;
  // Wrapping is repeated each frame, so its cost counts in both benchmarks.
  for (const std::string& line : c.WrapText(kParagraph, 14, 364, 3)) {
    c.DrawText(line, kSans, kAsh, kLeft, false, 934, y, 14);
    y += 18;
  }
  c.DrawText("Quit", kSerifBold, kPaleGold, kCentre, true, 993, 668, 16);
  c.DrawText("Start Game", kSerifBold, kParchment, kCentre, true, 1182, 668, 18);
}

// Labels are passed empty because DrawTexts draws the words, which keeps the text share separate.
// The background goes first, as everything after it paints on top.
void DrawWidgets(Scene& s) {
  Canvas& c = *s.canvas;
  c.DrawImage(s.background, 255, 0, 0, 1366, 768);
  c.FillGradientAcross({600, 0, 766, 768}, kInk, 0, kInk, 200);
  c.FillGradient({906, 40, 420, 688}, kWine, 250, kNight, 252);
  DrawFrame(c, {906, 40, 420, 688}, false);
  DrawWindowButton(c, false, false, {1250, 54, 26, 26});
  DrawWindowButton(c, true, false, {1284, 54, 26, 26});
  DrawDivider(c, 934, 1298, 212);
  // The f suffix matters: braces refuse to narrow a computed int to float.
  for (int i = 0; i < 3; ++i) DrawDropdown(c, "", false, i == 1, {934, 250.f + 66 * i, 364, 36});
  for (int i = 0; i < 6; ++i) {
    DrawSwitch(c, "", i % 3 != 0, false, {934.f + 182 * (i % 2), 492.f + 32 * (i / 2), 176, 30});
  }
  DrawButton(c, "", false, false, false, {934, 652, 118, 50});
  DrawButton(c, "", true, true, false, {1066, 652, 232, 50});
}

void BM_Frame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    DrawWidgets(scene);
    DrawTexts(*scene.canvas);
    // SDL may queue draw calls until the present, so it belongs inside the timed loop.
    SDL_RenderPresent(scene.renderer);
  }
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

void BM_TextOnly(benchmark::State& state) {
  // Built outside the loop, so setup is not timed.
  Scene scene;
  for (auto _ : state) {
    DrawTexts(*scene.canvas);
    SDL_RenderPresent(scene.renderer);
  }
}
BENCHMARK(BM_TextOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
