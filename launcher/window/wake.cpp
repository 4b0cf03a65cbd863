// How other threads reach the window: an SDL user event in its queue. SDL_PushEvent may be called
// from any thread; the event carries nothing, it only ends the loop's wait.
#include <SDL.h>

#include "launcher/window/launcher.h"

void WakeWindow() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);  // a full queue drops it: the loop is awake anyway
}

void Launcher::AttachUpdater(std::unique_ptr<update::Updater> service) {
  updater = std::move(service);
  updater->on_change = WakeWindow;
}
