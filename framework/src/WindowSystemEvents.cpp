/*
 * Picks X11 button presses out of SDL's system events, which SDL delivers only once they are
 * enabled.
 */
#include "WindowSystemEvents.h"

#include <SDL_syswm.h>

#include <cstring>

namespace ks::fw::detail {

bool enableWindowSystemEvents()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    // A build with X11 support can still run on another driver, such as Wayland.
    if (driver && std::strcmp(driver, "x11") == 0) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        return true;
    }
#endif
    return false;
}

std::optional<StampedPress> stampedPressOf(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // The subsystem is checked before msg.x11 is read, as that is one member of a union.
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress)
        return std::nullopt;
    return StampedPress{x.xbutton.button, static_cast<uint32_t>(x.xbutton.time), {x.xbutton.x, x.xbutton.y}};
#else
    (void)event;
    return std::nullopt;
#endif
}

} // namespace ks::fw::detail
