/*
 * Cuts text to a width by handing the general fitText a measuring function that takes x from
 * Draw::textWidth.
 */
#include "draw/FitText.h"

#include "draw/Draw.h"

namespace ks::utils {

std::string fitText(const std::string& text, bool addDots, float maxWidth, float fontSize)
{
    return fitText(text, addDots, maxWidth, fontSize,
                   [](const std::string& t, float size) { return Draw::textWidth(t, size).x; });
}

} // namespace ks::utils
