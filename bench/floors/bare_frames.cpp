// The floor for the window's frames while an update downloads: a borderless 1280 x 720 window
// with the launcher's renderer flags that draws, 30 times a second until it is killed, the
// picture given as a full-window texture, 60 blended rectangles and 12 lines of text in the font
// given (their textures made once), then presents. The benchmark reads its CPU time.
// Usage: bare_frames PICTURE FONT
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1280, 720, SDL_WINDOW_BORDERLESS);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
             : nullptr;
  SDL_Surface* picture = IMG_Load(argv[1]);
  TTF_Font* font = TTF_OpenFont(argv[2], 18);
  if (!renderer || !picture || !font) return 1;
  SDL_Texture* background = SDL_CreateTextureFromSurface(renderer, picture);
  SDL_Texture* lines[12];
  int widths[12], heights[12];
  for (int i = 0; i < 12; ++i) {
    const std::string text = "Downloading 12.3 MiB of 24.0 MiB, line " + std::to_string(i);
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), {240, 220, 180, 255});
    lines[i] = SDL_CreateTextureFromSurface(renderer, s);
    widths[i] = s->w;
    heights[i] = s->h;
    SDL_FreeSurface(s);
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  for (Uint32 next = SDL_GetTicks();; next += 33) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
    for (int i = 0; i < 60; ++i) {
      const SDL_Rect r{40 + (i % 10) * 120, 60 + (i / 10) * 100, 100, 80};
      SDL_SetRenderDrawColor(renderer, 20, 12, 16, 160);
      SDL_RenderFillRect(renderer, &r);
    }
    for (int i = 0; i < 12; ++i) {
      const SDL_Rect where{860, 80 + i * 40, widths[i], heights[i]};
      SDL_RenderCopy(renderer, lines[i], nullptr, &where);
    }
    SDL_RenderPresent(renderer);
    const Uint32 now = SDL_GetTicks();
    if (now < next + 33) SDL_Delay(next + 33 - now);
  }
}
