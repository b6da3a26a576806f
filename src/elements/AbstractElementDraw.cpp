// Drawing of elements on the timeline: textured, per column, moved copies and status icons.
#include "elements/AbstractElement.h"

#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/UiTextures.h"

#include "fw/App.h"

#include <algorithm>

namespace ks {

bool AbstractElement::isOnScreen(const Rectf& r)
{
    const fw::App* app = fw::App::get();
    if (!app)
        return true;
    const ivec2 window = app->getWindowSize();
    return r.intersects(Rectf(0, 0, static_cast<float>(window.x), static_cast<float>(window.y)));
}

// Mode 1 always asks for the detailed picture and mode 2 lets the width decide; with other values
// the answer is false.
bool AbstractElement::isDetailedDraw(const Rectf& r, const DeviceSegment& segment)
{
    const int32_t mode = realtimeDisplay;
    const ivec2 size = getSourceSize();
    const double passes = calcScaleForLength(segment);
    bool detailed = false;
    if (mode == 2) {
        // The width of one pass, spacing included, with the source scaled to 80 pixels of height:
        // 400 x 80 without spacing gives 400. The cast keeps the fraction that an integer division
        // would drop. If four passes share 2000 pixels, each has 500, the ratio is 1.25 and the
        // detailed picture is chosen.
        const double natural = (static_cast<double>(size.x) / size.y) * 80.0 + spacing;
        const double ratio = (r.getWidth() / passes) / natural;
        detailed = ratio > 1.0 || isKeepOrigSize();
    }
    return mode == 1 || (mode == 2 && detailed);
}

void AbstractElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    const Rectf r = getTrackRect(trackRect, offset);
    if (isDetailedDraw(r, segment)) {
        drawDetailed(r, segment, alpha);
    } else {
        // The texture is 200 rows high for an 80-pixel row: repeat it at that aspect.
        const auto w = static_cast<int32_t>(r.getWidth() / 80.0f * 200.0f);
        // A rectangle 400 pixels wide takes 400 / 80 * 200 = 1000 texels; an area wider than the
        // texture depends on repeat wrapping.
        Draw::textureAreaAlpha(getTexture(), r, Area(0, 0, w, 200), alpha);
    }
    drawIcons(r, isKeepOrigSize(), false, false, false);
}

void AbstractElement::drawDetailed(const Rectf& r, const DeviceSegment& segment, float alpha)
{
    // Columns and spacing are converted by the same factor, so their sum further down is the
    // length of a whole pass at the limit.
    const double columnsAtLimit = getScaleForColumns(segment);
    const double spacingAtLimit = getSpacingScale(segment);
    auto texture = getTexture();
    const double passes = calcScaleForLength(segment);
    const float width = static_cast<float>(texture->getWidth());
    DrawRealtime::draw(texture, r, false, false, static_cast<float>(passes), width, static_cast<float>(spacing), alpha,
                       static_cast<float>(columnsAtLimit + spacingAtLimit), 0.0f, 0.0f, 0.0f, 0.0f);
}

void AbstractElement::drawAtOffset(const vec2& origin, int32_t timeOffset, const DeviceSegment& segment, float height,
                                   float alpha, float gray)
{
    const Rectf r = getTrackRectAtOffset(origin, timeOffset, height);
    // Leaving before getTexture spares elements outside the window a possible render.
    if (!isOnScreen(r))
        return;
    auto texture = getTexture();
    const float texHeight = static_cast<float>(texture->getHeight());
    // Unlike draw, this takes the row count from the texture itself.
    const Area area(0, 0, static_cast<int32_t>(r.getWidth() / 80.0f * texHeight), static_cast<int32_t>(texHeight));
    if (!isCompatible(segment)) {
        // For an incompatible segment the caller's gray value is replaced by 1.
        Draw::textureAreaGray(texture, r, area, 1.0f, alpha);
    } else if (isDetailedDraw(r, segment)) {
        DrawRealtime::drawSimple(texture, r, static_cast<float>(calcScaleForLength(segment)),
                                 static_cast<float>(getColumnCount(segment)), static_cast<float>(spacing), gray, alpha);
    } else {
        Draw::textureAreaGray(texture, r, area, gray, alpha);
    }
}

// Places icons from the right edge leftwards, in table order. In a rectangle from 0 to 100 with
// stabilize and lock on, stabilize lands at x 84 to 96, the offset grows from 4 to 19, and lock
// lands at 69 to 81.
void AbstractElement::drawIcons(const Rectf& r, bool lock, bool keepSize, bool fps, bool stabilize)
{
    struct Icon {
        bool on;
        const gl::TextureRef& texture;
        float width;
        float height;
        float lift;
    };
    const Icon icons[] = {
        {stabilize, UiTextures::iconStabilizeOutlined, 12, 12, 16},
        {lock, UiTextures::iconLockOutlined, 12, 12, 16},
        {keepSize, UiTextures::iconKeepOriginalSizeOutlined, 10, 10, 14},
        {fps, UiTextures::iconFpsOutlined, 13, 12, 16},
    };
    float rightOffset = 4.0f;
    for (const Icon& icon : icons) {
        if (!icon.on)
            continue;
        // An icon without enough room is skipped and leaves the offset alone, so a narrower one
        // later in the table may still fit.
        const float needed = icon.width + rightOffset + 3.0f;
        if (r.getWidth() > needed) {
            Rectf place(0, 0, icon.width, icon.height);
            place.offset(vec2(r.x2 - icon.width - rightOffset, r.y2 - icon.lift));
            // Fades the icon in with the width: at needed + 5 it is still invisible, at needed +
            // 15 it is opaque.
            const float alpha = std::clamp((r.getWidth() - needed - 5.0f) / 10.0f, 0.0f, 1.0f);
            Draw::textureTinted(icon.texture, Draw::pixelAlign(place), ColorA(1, 1, 1, alpha));
            rightOffset += icon.width + 3.0f;
        }
    }
}

} // namespace ks
