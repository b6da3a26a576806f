/*
 * Tells replayed events from real ones by their run-time type.
 */
#include "utils/MouseEvent.h"

namespace ks::utils {

glm::vec2 getEventPos(const fw::MouseEvent& event)
{
    if (const auto* extended = dynamic_cast<const ExtendedMouseEvent*>(&event))
        return extended->getPos();
    return glm::vec2(event.getPos());
}

bool isNativeMouseEvent(const fw::MouseEvent& event)
{
    // The type alone decides, even when no substitute position was set.
    return dynamic_cast<const ExtendedMouseEvent*>(&event) == nullptr;
}

} // namespace ks::utils
