/*
 * Maps the main element's stored warp settings to screen geometry and maps drags back to settings.
 * `updateActiveRect` derives ring, rectangle and handles from the settings, and `draw` runs it
 * each time; the drag methods rely on the `centre` and `imageSize` it last left. They write
 * through the modifier and mark the track list dirty. `previewOffset` is separate: it uses no
 * editor state and only adjusts the caller's values for a paused preview.
 */
#include "preview/WarpPreviewUi.h"

#include "draw/Draw.h"
#include "elements/CurvatureModifier.h"
#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "props/PreviewSettings.h"
#include "utils/MouseEvent.h"

#include "fw/Log.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

// A null element or one that is no picture gives null, as does a picture without this modifier.
std::shared_ptr<CurvatureModifier> warpOf(const AbstractElementRef& e)
{
    auto img = std::dynamic_pointer_cast<ImgElement>(e);
    if (!img)
        return nullptr;
    for (const auto& m : img->modifierList.modifiers)
        if (auto c = std::dynamic_pointer_cast<CurvatureModifier>(m))
            return c;
    return nullptr;
}

// The stored settings of the modifier's element.
const CurvatureModifier::Variables* variablesOf(TrackList& list)
{
    // The returned pointer does not own the element, so use it at once and do not keep it.
    auto img = std::dynamic_pointer_cast<ImgElement>(list.getMainElement());
    return img ? &img->curvature : nullptr;
}

} // namespace

WarpPreviewUi::WarpPreviewUi(Rectf* content, Rectf* bounds, std::shared_ptr<TrackList> list)
{
    contentRect = content;
    boundsRect = bounds;
    trackList = std::move(list);
    // These are addresses of this object's own members, and the handle callbacks capture `this`; a
    // copied or moved object would still refer to the old one.
    points = {&point0, &point1, &point2, &point3, &leftHandle, &rightHandle};
    edges = {&edgeTop, &edgeRight, &edgeBottom, &edgeLeft};
    setActiveRectCllbcks();
    setRadialLengthCllbcks();
    maxZoom = 1.0f;
    rotationEnabled = false;
    setZoom(1.0f);
}

bool WarpPreviewUi::isActive()
{
    return PreviewSettings::get()->warpEditing;
}

std::shared_ptr<CurvatureModifier> WarpPreviewUi::getCurvatureModifier()
{
    return trackList ? warpOf(trackList->getMainElement()) : nullptr;
}

void WarpPreviewUi::updateActiveRect()
{
    auto m = getCurvatureModifier();
    const auto* v = trackList ? variablesOf(*trackList) : nullptr;
    if (!m || !v)
        return;
    const double R = m->getRadialLength();
    const float A = static_cast<float>(m->getWidthRatio());
    // The angle one copy spans: with R = 4 it is a quarter turn, so the handles stand 45 degrees
    // either side of straight up.
    const double theta = glm::two_pi<double>() / R;
    outerRadius = viewRect.getWidth() * 0.5f;
    const float ratio = trackList->getSelectedDeviceConfig().getLedSpanRatio();
    innerRadius = outerRadius - outerRadius * ratio;
    centre = viewRect.getCenter() + panOffset;
    const float h = outerRadius - innerRadius;
    const float w = h * A;
    imageSize = vec2(w, h);
    // The scale divides, so a scale of 2 halves the rectangle. At position 0 it is centred in the
    // ring's thickness above the centre: for radii 200 and 100, 150 up. Positions count in image
    // sizes, and a positive x moves it left.
    Rectf r(0, 0, w / v->scaleX, h / v->scaleY);
    r.offsetCenterTo(vec2(centre.x - v->positionX * w, centre.y - (innerRadius + h / 2.0f) + v->positionY * h));
    activeShape = RectShape(r);
    const float s = static_cast<float>(std::sin(theta / 2.0));
    const float c = static_cast<float>(std::cos(theta / 2.0));
    leftDirection = vec2(-s, -c);
    rightDirection = vec2(s, -c);
    const float reach = outerRadius + 10.0f;
    leftHandle.setPosition(vec2(centre.x - reach * s, centre.y - reach * c));
    rightHandle.setPosition(vec2(centre.x + reach * s, centre.y - reach * c));
}

void WarpPreviewUi::draw()
{
    if (!isActive())
        return;
    updateActiveRect();
    for (vec2 d : {leftDirection, rightDirection})
        Draw::line(centre + d * (outerRadius + 5.0f), centre + d * (innerRadius - 5.0f), guideColour, false, 1.0f);
    Draw::shapeOutline(activeShape, ColorA(0.0f, 0.4765f, 0.7968f, 1.0f), 1.0f);
    for (PointUi* p : points)
        p->draw();
}

void WarpPreviewUi::beginMove(fw::MouseEvent& e)
{
    const auto* v = trackList ? variablesOf(*trackList) : nullptr;
    if (!getCurvatureModifier() || !v)
        return;
    moving = true;
    const vec2 p = utils::getEventPos(e);
    // The press point with the current offset taken out, so `move` starts from the stored position
    // without a jump. With width 200, position 0.1 and a press at x = 300 this stores 320;
    // dragging to 280 then gives 0.2.
    downPosition = vec2(p.x + v->positionX * imageSize.x, p.y - v->positionY * imageSize.y);
}

void WarpPreviewUi::move(fw::MouseEvent& e)
{
    auto m = getCurvatureModifier();
    // Until `updateActiveRect` has run with a warp, the size is zero and the divisions below would
    // fail.
    if (!m || imageSize.x <= 0.0f || imageSize.y <= 0.0f)
        return;
    const vec2 p = utils::getEventPos(e);
    m->setPosition(-(p.x - downPosition.x) / imageSize.x, (p.y - downPosition.y) / imageSize.y);
    trackList->setDirty();
}

void WarpPreviewUi::transformation(Transform t, fw::MouseEvent& e)
{
    auto m = getCurvatureModifier();
    const auto* v = trackList ? variablesOf(*trackList) : nullptr;
    if (!m || !v)
        return;
    // Shift inverts the setting, whichever way it stands.
    const bool keepAspect = PreviewSettings::get()->warpKeepRatio != e.isShiftDown();
    const vec2 s = computeSize(t, utils::getEventPos(e), keepAspect);
    // The inverse of the division in `updateActiveRect`: an image 200 wide dragged to 100 gets
    // scale 2.
    vec2 scale = imageSize / s;
    // Dragging one side freely must leave the other axis alone, so its stored scale is put back
    // exactly.
    if (!keepAspect && t == Transform::Height)
        scale.x = v->scaleX;
    if (!keepAspect && t == Transform::Width)
        scale.y = v->scaleY;
    KS_LOG_I("Scale: " << scale.x << ", " << scale.y);
    m->setScale(scale.x, scale.y);
    trackList->setDirty();
    changed = true;
}

double WarpPreviewUi::radialLengthAt(vec2 position, bool left) const
{
    const double dx = static_cast<double>(position.x) - centre.x;
    const double dy = static_cast<double>(position.y) - centre.y;
    // Measured from straight down, as y grows downwards; the left handle is mirrored. f is then
    // the angle from straight up as a share of a half turn, which is 1 / R: 45 degrees gives 0.25
    // and so 4 copies. A pointer dragged across to the other side exceeds 1 and clamps to one
    // copy.
    const double alpha = left ? std::atan2(-dx, dy) : std::atan2(dx, dy);
    const double f = std::clamp((glm::pi<double>() - alpha) / glm::pi<double>(), 0.0, 1.0);
    // Straight above the centre no number of copies fits; the spinner's top stands in.
    if (f <= 1.0 / kMaxRadialLength)
        return kMaxRadialLength;
    return 1.0 / f;
}

void WarpPreviewUi::setRadialLengthCllbcks()
{
    for (bool left : {true, false}) {
        PointUi& handle = left ? leftHandle : rightHandle;
        handle.callback = [this, left](fw::MouseEvent& e) {
            // Looked up on each drag event, since the main element can change after the callbacks
            // are set.
            auto m = getCurvatureModifier();
            if (!m)
                return;
            m->setRadialLength(static_cast<float>(radialLengthAt(utils::getEventPos(e), left)));
            trackList->setDirty();
            changed = true;
        };
    }
}

void WarpPreviewUi::previewOffset(const AbstractElementRef& e, float& rotation, float& startOffset, float& endOffset,
                                  bool& drawAll)
{
    if (PreviewSettings::get()->previewPlay)
        return;
    auto m = warpOf(e);
    if (!m)
        return;
    const double R = m->getRadialLength();
    if (!(R > 0.0) || !std::isfinite(R))
        return;
    // Half a copy, in turns.
    const float h = static_cast<float>(0.5 / R);
    rotation = h;
    // Must come before `startOffset` is overwritten. The span keeps its length but now starts at
    // -h: with R = 4, offsets 0.2 and 0.45 become -0.125 and 0.125.
    endOffset = endOffset - startOffset - h;
    startOffset = -h;
    drawAll = false;
}

} // namespace ks
