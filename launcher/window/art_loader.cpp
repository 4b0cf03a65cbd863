/*
 * Start stores the paths and output size before it creates the thread, since Load reads them
 * there. Load fills pictures_ and prepared_, and Finish joins before it moves them out.
 */
#include "launcher/window/art_loader.h"

#include <SDL_image.h>

#include <utility>

ArtLoader::~ArtLoader() {
  // The thread may still be writing the surfaces freed below.
  Join();
  for (SDL_Surface* picture : pictures_) {
    if (picture) SDL_FreeSurface(picture);
  }
  if (prepared_) SDL_FreeSurface(prepared_);
}

void ArtLoader::Start(std::string background, std::string logo, std::string emblem,
                      Size first_output) {
  if (thread_) return;  // one load per loader
  paths_[0] = std::move(background);
  paths_[1] = std::move(logo);
  paths_[2] = std::move(emblem);
  output_ = first_output;
  thread_ = SDL_CreateThread(&ArtLoader::Run, "art", this);
  if (!thread_) Load();  // no thread to be had: the same work, before the window instead
}

int ArtLoader::Run(void* loader) {
  static_cast<ArtLoader*>(loader)->Load();
  return 0;
}

void ArtLoader::Join() {
  if (thread_) SDL_WaitThread(thread_, nullptr);
  thread_ = nullptr;
}

void ArtLoader::Load() {
  for (int i = 0; i < 3; ++i) {
    if (!paths_[i].empty()) pictures_[i] = IMG_Load(paths_[i].c_str());
  }
  SDL_Surface* background = pictures_[0];
  if (!background || background->w <= 0 || output_.width <= 0 || output_.height <= 0) return;
  const Size cover = CoverSize({background->w, background->h}, output_);
  // Only a background that shrinks is prepared; otherwise Canvas::DrawImage makes its pixels at
  // the first draw.
  if (cover.width < background->w || cover.height < background->h) {
    prepared_ = ScaleAreaAverage(background, cover.width, cover.height);
  }
}

void ArtLoader::Finish(ImageSlot& background, ImageSlot& logo, ImageSlot& emblem) {
  Join();
  ImageSlot* slots[3] = {&background, &logo, &emblem};
  for (int i = 0; i < 3; ++i) {
    if (!pictures_[i]) continue;
    slots[i]->Replace(std::exchange(pictures_[i], nullptr));
  }
  // Without a background in the slot, prepared_ stays here for the destructor to free. The
  // exchange leaves null behind, so nothing is freed twice.
  if (prepared_ && background.surface) background.prepared = std::exchange(prepared_, nullptr);
}
