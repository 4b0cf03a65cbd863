#include "launcher/window/first_frame.h"

#include <memory>
#include <utility>

#include "launcher/window/art.h"
#include "launcher/window/image_slot.h"
#include "launcher/window/launcher.h"

FirstFrame::~FirstFrame() {
  if (SDL_Surface* picture = Take()) SDL_FreeSurface(picture);
}

void FirstFrame::Start(Launcher& launcher, Size output) {
  if (thread_ || output.width <= 0 || output.height <= 0) return;
  launcher_ = &launcher;
  output_ = output;
  // Without a thread there is nothing to gain: the window draws its first frame itself.
  thread_ = SDL_CreateThread(&FirstFrame::Run, "first frame", this);
}

void FirstFrame::Wait() {
  if (thread_) SDL_WaitThread(thread_, nullptr);
  thread_ = nullptr;
}

SDL_Surface* FirstFrame::Take() {
  Wait();
  return std::exchange(picture_, nullptr);
}

int FirstFrame::Run(void* frame) {
  static_cast<FirstFrame*>(frame)->Draw();
  return 0;
}

void FirstFrame::Draw() {
  Launcher& l = *launcher_;
  l.FinishArt();
  // The background already scaled for this size is taken by the texture made from it; the
  // window's own first frames need it as well. (Scaled for another size, it is left alone.)
  SDL_Surface* const prepared = l.background.prepared;
  const bool fits = prepared && l.background.surface &&
                    Size{prepared->w, prepared->h} ==
                        CoverSize({l.background.surface->w, l.background.surface->h}, output_);
  SDL_Surface* const scaled = fits ? SDL_DuplicateSurface(prepared) : nullptr;
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormat(0, output_.width, output_.height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = picture ? SDL_CreateSoftwareRenderer(picture) : nullptr;
  if (renderer) {
    l.canvas = std::make_unique<Canvas>(renderer, output_.width, output_.height);
    LoadFonts(*l.canvas);
    l.Draw(false);
    l.DropDrawing();  // what was made for this renderer goes with it
    SDL_DestroyRenderer(renderer);
    picture_ = picture;
  } else if (picture) {
    SDL_FreeSurface(picture);
  }
  if (scaled) {
    if (l.background.prepared) SDL_FreeSurface(l.background.prepared);
    l.background.prepared = scaled;
  }
}

bool CopyPicture(SDL_Renderer* renderer, SDL_Surface* picture) {
  if (!picture) return false;
  int w = 0, h = 0;
  SDL_Texture* texture = nullptr;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w == picture->w && h == picture->h) {
    texture = SDL_CreateTexture(renderer, picture->format->format, SDL_TEXTUREACCESS_STATIC, w, h);
  }
  if (texture && SDL_UpdateTexture(texture, nullptr, picture->pixels, picture->pitch) != 0) {
    SDL_DestroyTexture(texture);
    texture = nullptr;
  }
  SDL_FreeSurface(picture);
  if (!texture) return false;
  // The state every picture and text of the window is drawn with, so a software GL compiles
  // for this frame the one shader the next frame needs anyway.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  // Blended over black: a pixel the software renderer left less than opaque shows as it would
  // over the window's own cleared frame.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const bool copied = SDL_RenderCopy(renderer, texture, nullptr, nullptr) == 0;
  SDL_DestroyTexture(texture);
  return copied;
}

bool PresentPicture(SDL_Renderer* renderer, SDL_Surface* picture) {
  if (!CopyPicture(renderer, picture)) return false;
  SDL_RenderPresent(renderer);
  return true;
}
