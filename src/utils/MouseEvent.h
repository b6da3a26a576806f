#pragma once
// A mouse event that carries a substitute position: the timeline window replays the last event
// while it scrolls under a mouse held outside it, and the editors read positions through
// getEventPos so they follow the substitute.
#include "fw/Events.h"

#include <glm/vec2.hpp>

namespace ks::utils {

class ExtendedMouseEvent : public fw::MouseEvent {
public:
    ExtendedMouseEvent() = default;
    using fw::MouseEvent::MouseEvent;

    void setOverridePos(glm::ivec2 p)
    {
        overridePos = p;
        hasOverridePos = true;
    }
    // The substitute position when set, else the event's own.
    glm::vec2 getPos() const { return hasOverridePos ? glm::vec2(overridePos) : glm::vec2(fw::MouseEvent::getPos()); }

    bool hasOverridePos = false;
    glm::ivec2 overridePos{0, 0};
};

// The substitute position of an ExtendedMouseEvent, else the event's own position.
glm::vec2 getEventPos(const fw::MouseEvent& event);
// True for real input, false for a replayed ExtendedMouseEvent.
bool isNativeMouseEvent(const fw::MouseEvent& event);

} // namespace ks::utils
