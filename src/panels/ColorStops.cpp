/*
 * Places two colour stops, tests mouse positions against them and draws them as stacked discs.
 * layout() has to set the centres before the other methods use them. Sizes follow edited through
 * radius(), so changing the edited stop also changes the hover areas and the drawing.
 */
#include "panels/ColorStops.h"

#include "draw/Draw.h"
#include "panels/EffectPanelParts.h"

#include <glm/geometric.hpp>

namespace ks {

namespace {

float squaredDistance(vec2 a, vec2 b)
{
    const vec2 d = a - b;
    return glm::dot(d, d);
}

} // namespace

void ColorStops::layout(vec2 origin)
{
    centres[0] = origin + vec2(40.0f, 62.0f);
    centres[1] = origin + vec2(185.0f, 62.0f);
}

int ColorStops::pick(vec2 p) const
{
    // A little more than the larger disc, so the small stop is easy to hit.
    constexpr float threshold = 15.0f * 15.0f + 100.0f;
    // Distances stay squared, so no root is needed: 18 away gives 324 and picks, 19 gives 361 and
    // does not.
    if (squaredDistance(p, centres[0]) < threshold)
        return 0;
    if (squaredDistance(p, centres[1]) < threshold)
        return 1;
    return -1;
}

bool ColorStops::hover(vec2 p)
{
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const float r = radius(i);
        const bool now = squaredDistance(p, centres[i]) < r * r;
        changed = changed || now != hovered[i];
        hovered[i] = now;
    }
    return changed;
}

void ColorStops::draw(const Color& first, const Color& second) const
{
    const Color colors[2] = {first, second};
    // Later discs cover earlier ones, so a hovered stop shows a white ring 2 wide inside a
    // background edge 1 wide.
    for (int i = 0; i < 2; ++i)
        Draw::circle(centres[i], effectpanel::kBackground, radius(i) + 3.0f);
    for (int i = 0; i < 2; ++i)
        if (hovered[i])
            Draw::circle(centres[i], effectpanel::kWhite, radius(i) + 2.0f);
    for (int i = 0; i < 2; ++i)
        Draw::circle(centres[i], ColorA(colors[i], 1.0f), radius(i));
}

} // namespace ks
