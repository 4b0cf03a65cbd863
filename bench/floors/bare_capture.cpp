// The floor for --capture: starts SDL, SDL_image (JPEG and PNG) and SDL_ttf, loads the picture
// given, draws it scaled to cover 1366 x 768 (SDL's own scaling) and one line of text in the
// font given into a software renderer, and saves the PNG.
// Usage: bare_capture PICTURE FONT OUT.png
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (SDL_Init(0) != 0 || TTF_Init() != 0) return 1;
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1366, 768, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  SDL_Surface* picture = IMG_Load(argv[1]);
  TTF_Font* font = TTF_OpenFont(argv[2], 20);
  if (!target || !renderer || !picture || !font) return 1;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, picture);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Umbravel Emberwake", {240, 220, 180, 255});
  SDL_Texture* line = SDL_CreateTextureFromSurface(renderer, text);
  const SDL_Rect where{900, 700, text->w, text->h};
  SDL_RenderCopy(renderer, line, nullptr, &where);
  SDL_RenderPresent(renderer);
  const int saved = IMG_SavePNG(target, argv[3]);
  SDL_DestroyTexture(line);
  SDL_FreeSurface(text);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(picture);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return saved == 0 ? 0 : 1;
}
