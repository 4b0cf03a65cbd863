// ArtLoader: the window's three pictures decoded on a thread of their own, the background also
// scaled for the first frame, while the main thread starts SDL's window and renderer (or, for a
// capture, its software renderer). The JPEG's decoding and scaling are the largest part of the
// work before the first frame, and nothing else waits for them until that frame is drawn.
//
// Threads: Start runs on the main thread; Finish on the main thread or, for the window, on the
// thread that draws its first frame (first_frame.h), while the main thread leaves the slots
// alone. The loader's thread makes surfaces of its own and touches nothing else (SDL_image's
// decoders and SDL's surface calls are safe off the main thread; no renderer, texture or window
// is used there). Finish joins it before anything is handed over, so no other thread sees a
// surface while it is being made. The thread is
// SDL's own (SDL_CreateThread), so SDL frees what it keeps per thread (its error text) when the
// thread ends.
#pragma once

#include <SDL.h>

#include <string>

#include "launcher/size.h"
#include "launcher/window/image_slot.h"

class ArtLoader {
 public:
  ArtLoader() = default;
  ArtLoader(const ArtLoader&) = delete;
  ArtLoader& operator=(const ArtLoader&) = delete;
  ~ArtLoader();  // joins a running load and frees what was not handed over

  // Starts decoding the pictures at these paths (an empty path: no picture). The background is
  // also scaled to the size it covers an output of `first_output` pixels at.
  void Start(std::string background, std::string logo, std::string emblem, Size first_output);

  // Waits for the load (when one was started) and moves the pictures into the slots; a slot
  // whose picture did not load keeps what it had. Later calls do nothing.
  void Finish(ImageSlot& background, ImageSlot& logo, ImageSlot& emblem);

 private:
  static int Run(void* loader);
  void Load();
  void Join();

  SDL_Thread* thread_ = nullptr;
  std::string paths_[3];
  Size output_;
  // Made by the loader's thread; read by the main thread only after the join.
  SDL_Surface* pictures_[3] = {nullptr, nullptr, nullptr};
  SDL_Surface* prepared_ = nullptr;  // the background at its first drawn size
};
