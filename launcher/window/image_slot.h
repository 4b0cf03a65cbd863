// ImageSlot: one loaded picture (background, logo, emblem) and the texture made for the size it
// was last drawn at, so an idle redraw costs no scaling. The start-up loads the surfaces; the
// Canvas draws them. Main thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "launcher/size.h"

struct ImageSlot {
  SDL_Surface* surface = nullptr;  // owned; null when there is no picture
  SDL_Texture* texture = nullptr;  // owned; made for (width, height), may be null
  // Owned, may be null: the picture already scaled to the size it is first drawn at (made by
  // the ArtLoader off the main thread). Drawing at that size takes it instead of scaling again.
  SDL_Surface* prepared = nullptr;
  int width = 0;
  int height = 0;
  // Counts the pictures the slot has held: what was drawn from one picture is told from what
  // was drawn from the next even when the next lands at the same address.
  uint64_t generation = 0;

  ImageSlot() = default;
  ImageSlot(const ImageSlot&) = delete;
  ImageSlot& operator=(const ImageSlot&) = delete;
  ~ImageSlot();

  bool Drawable() const { return surface && surface->w > 0; }
  void DropTexture();
  // Takes `picture` (owned, not null) as the slot's picture; the old one and what was made
  // from it go.
  void Replace(SDL_Surface* picture);
};

// The size a picture of `picture` pixels is drawn at to cover `output` pixels: scaled by the
// larger of the two ratios, rounded up, so that it is cropped and never letter-boxed.
Size CoverSize(Size picture, Size output);

// Loads a PNG or JPEG into the slot; an empty path or a picture that does not load leaves it
// empty (nothing is drawn for it).
void LoadImage(ImageSlot& slot, const std::string& path);

// A new RGBA32 surface of w x h: each pixel the coverage-weighted mean of the source pixels
// under it, computed along rows then columns, colour weighted by alpha, in fixed point (within
// one step of the exact mean per channel). Works a row at a time: no picture-sized buffer but
// the result. Null on failure.
SDL_Surface* ScaleAreaAverage(SDL_Surface* source, int w, int h);
