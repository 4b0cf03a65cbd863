/*
 * Checks which video driver the launcher requests from SDL for a given set of session variables,
 * and whether it sees a display session at all. Each row sets or unsets the three variables,
 * clears SDL's hint, lets ChooseVideoDriver() decide and reads the hint back.
 */
#include "launcher/platform/video_driver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_env.h"

namespace {

// Which driver SDL is asked for, by the session's variables: "" leaves SDL to choose. SDL reads
// the hint from SDL_VIDEODRIVER itself when the launcher sets none.
TEST(ChooseVideoDriver, AsksForX11OnlyOnAnXSessionWithoutWaylandOrAnExplicitChoice) {
  const struct {
    const char* name;
    const char* display;          // nullptr: unset
    const char* wayland_display;
    const char* sdl_videodriver;
    const char* asked;
  } cases[] = {
      {"an X session", ":0", nullptr, nullptr, "x11"},
      {"a Wayland session with XWayland", ":0", "wayland-0", nullptr, ""},
      {"Wayland alone", nullptr, "wayland-0", nullptr, ""},
      {"no session at all", nullptr, nullptr, nullptr, ""},
      {"an empty DISPLAY", "", nullptr, nullptr, ""},
      {"an empty WAYLAND_DISPLAY counts as none", ":0", "", nullptr, "x11"},
      {"SDL_VIDEODRIVER decides", ":0", nullptr, "offscreen", "offscreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScopedEnv env;
    const auto put = [&](const char* name, const char* value) {
      if (value) env.Set(name, value);
      else env.Unset(name);
    };
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland_display);
    put("SDL_VIDEODRIVER", c.sdl_videodriver);
    // Hints belong to the whole process, so an "x11" from an earlier row would otherwise still be
    // there and hide a missing decision.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    platform::ChooseVideoDriver();
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    EXPECT_EQ(std::string(hint ? hint : ""), c.asked);
    // Either variable counts when it is not empty; SDL_VIDEODRIVER plays no part in this answer.
    const bool session = (c.display && *c.display) || (c.wayland_display && *c.wayland_display);
    EXPECT_EQ(platform::HasDisplaySession(), session);
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
