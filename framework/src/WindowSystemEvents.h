#pragma once
// What SDL passes on of the window system's own events (SDL_SYSWMEVENT), read without letting the
// window system's headers into the rest of the framework.
#include "fw/ClickCounter.h"

#include <SDL.h>

#include <optional>

namespace ks::fw::detail {

// Asks SDL for the window system's events where they carry what its own events leave out (the
// time a press happened, on X11). False where there is nothing to read.
bool enableWindowSystemEvents();
// The button press that `event` reports, with the window system's time stamp; none for any other.
std::optional<StampedPress> stampedPressOf(const SDL_Event& event);

} // namespace ks::fw::detail
