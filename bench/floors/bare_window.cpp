// The floor for the launcher's window: the least a program must do to show a borderless window
// the size of the launcher's. It starts SDL's video, opens a hidden borderless 1280 x 720 window
// with an accelerated renderer (the launcher's flags, with its software fall-back), fills it with
// one colour, presents, shows the window and prints "show" to stderr, the launcher's log line.
// Then it presents once more and ends.
#include <SDL.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1280, 720, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (!window) return 1;
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 32, 16, 24, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect rect{100, 100, 400, 300};
  SDL_SetRenderDrawColor(renderer, 160, 40, 30, 255);
  SDL_RenderFillRect(renderer, &rect);
  SDL_RenderPresent(renderer);
  SDL_ShowWindow(window);
  std::fputs("launcher: show\n", stderr);
  SDL_RenderPresent(renderer);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
