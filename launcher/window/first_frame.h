// FirstFrame: the window's first picture, drawn on a thread of its own with SDL's software
// renderer (the one a capture draws with) while the main thread waits for SDL to make the
// window's renderer, the longest wait of the start-up. The window then shows that picture as one
// texture: its first frame costs an upload and one textured copy instead of every text, picture
// and shape of the screen drawn and, on a software GL, a shader compiled for each kind. The frames
// after it are drawn as usual.
//
// Threads: Start, Wait and Take run on the main thread. From Start until Wait returns, the drawing
// thread owns the Launcher's drawing state (the pictures and their slots, `canvas`, the layout's
// rectangles and the fonts): meanwhile the main thread only makes the window's renderer and
// touches none of it. Wait joins the thread before anything is handed over. The thread is SDL's
// own (SDL_CreateThread), like the ArtLoader's. It renders into a surface only: no window, no
// renderer of the window's and no X11 call is used there.
#pragma once

#include <SDL.h>

#include "launcher/size.h"

struct Launcher;

class FirstFrame {
 public:
  FirstFrame() = default;
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;
  ~FirstFrame();  // joins a running drawing and frees a picture nobody took

  // Starts drawing `launcher`'s screen at `output` pixels: it first takes the ArtLoader's
  // pictures into their slots (Launcher::FinishArt), then draws.
  void Start(Launcher& launcher, Size output);

  // Waits for the drawing, when one was started; the Launcher's drawing state is the main
  // thread's again.
  void Wait();

  // Waits, then returns the picture (owned by the caller), or null when none was started or it
  // could not be drawn. Later calls return null.
  SDL_Surface* Take();

 private:
  static int Run(void* frame);
  void Draw();

  Launcher* launcher_ = nullptr;
  Size output_;
  SDL_Thread* thread_ = nullptr;
  SDL_Surface* picture_ = nullptr;  // made by the drawing thread; read after the join
};

// Draws `picture` (owned, may be null) as the whole frame when it has the renderer's output size:
// true when it was drawn. It goes either way. PresentPicture also presents it.
bool CopyPicture(SDL_Renderer* renderer, SDL_Surface* picture);
bool PresentPicture(SDL_Renderer* renderer, SDL_Surface* picture);
