/*
 * Runs the track area by passing each event and each frame through one vector of managers, filled
 * once during construction. In a frame the track list updates first, then the managers, and only
 * then are the content rectangle and the show's bounds compared with the values kept earlier, so
 * what a manager changed is picked up in the same pass. Size changes go through updateSize, which
 * settles the rectangle before the groups are laid out. The dirty flag collects reasons to redraw
 * until newRender hands them out and clears it.
 */
#include "timeline/Composition.h"

#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "timeline/TimeRuler.h"
#include "timeline/edit/ElementAreaSelection.h"
#include "timeline/edit/ElementDragCrossfade.h"
#include "timeline/edit/ElementFromLib.h"
#include "timeline/edit/ElementKeyMoving.h"
#include "timeline/edit/ElementModifCorners.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/ElementMultiselect.h"
#include "timeline/edit/ElementPlacement.h"
#include "timeline/edit/ElementResizing.h"
#include "timeline/edit/ElementVerticalResizing.h"
#include "timeline/edit/SelectionOrigin.h"
#include "timeline/edit/SnappingManager.h"
#include "timeline/edit/TrackHandleEditing.h"
#include "timeline/edit/TrackHandleMoving.h"
#include "timeline/edit/TrackHandleSelection.h"
#include "timeline/edit/TrackRightClicking.h"
#include "ui/SimpleText.h"
#include "ui/UiComponent.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ks {

namespace {

vec2 positionOf(const fw::MouseEvent& event)
{
    return vec2(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
}

// A null manager counts as idle, so the drag queries need no checks of their own.
bool enabled(const TrackEventManagerRef& manager)
{
    return manager && manager->isEnabled();
}

} // namespace

// Both rectangle pointers are dereferenced right away, so neither may be null.
Composition::Composition(Rectf* contentRect_, Rectf* viewRect_, std::shared_ptr<TrackList> trackList_,
                         std::shared_ptr<TimeRuler> timeRuler_)
    : Content(*contentRect_, *viewRect_), trackList(std::move(trackList_)), timeRuler(std::move(timeRuler_))
{
    // One minute of show and the end margin until the first size computation.
    contentRect = Rectf(0.0f, 0.0f, utils::timeToPixels(60000) + endMargin, 240.0f);
    // Equal at the start, so update sees a move only when something changes the rectangle
    // afterwards.
    lastRect = contentRect;
    keptShowEnd = showEndTime;

    SimpleText::Format format;
    format.color = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    format.align = 2;
    format.verticalAlign = 2;
    format.fontSize = 13.0f;
    const std::string hint = "Click \"New track\" to add track(s).";
    emptyText = std::make_shared<SimpleText>(viewRect, viewRect, vec2(0.0f), hint, format);

    setup();
}

Composition::~Composition() = default;

// Meant to run once, from the constructor: it appends to the chain without emptying it, so a
// second call would send each event to two sets of managers.
void Composition::setup()
{
    // Built in the order their track-list hooks must run; chained in the order they must see
    // events.
    selectionOrigin = std::make_shared<SelectionOrigin>(trackList);
    auto rightClicking = std::make_shared<TrackRightClicking>(trackList);
    auto handleEditing = std::make_shared<TrackHandleEditing>(trackList);
    auto handleMoving = std::make_shared<TrackHandleMoving>(trackList);
    auto handleSelection = std::make_shared<TrackHandleSelection>(trackList, handleMoving);
    trackHandleMoving = handleMoving;
    // Has to exist before the library, corner, crossfade and snapping managers, which all take it
    // in their constructors.
    auto placement = std::make_shared<ElementPlacement>(trackList);
    elementPlacement = placement;
    auto fromLib = std::make_shared<ElementFromLib>(trackList, placement);
    auto corners = std::make_shared<ElementModifCorners>(trackList, placement);
    auto crossfade = std::make_shared<ElementDragCrossfade>(trackList, placement);
    auto resizing = std::make_shared<ElementResizing>(trackList);
    elementResizing = resizing;
    auto verticalResizing = std::make_shared<ElementVerticalResizing>(trackList);
    elementVerticalResizing = verticalResizing;
    auto areaSelection = std::make_shared<ElementAreaSelection>(trackList);
    elementAreaSelection = areaSelection;
    auto moving = std::make_shared<ElementMouseMoving>(trackList);
    elementMouseMoving = moving;
    auto multiselect = std::make_shared<ElementMultiselect>(trackList, selectionOrigin);
    auto keyMoving = std::make_shared<ElementKeyMoving>(trackList, selectionOrigin);
    // Built last because it takes five of the managers above, yet it stands ahead of all five in
    // the chain.
    auto snapping =
        std::make_shared<SnappingManager>(trackList, moving, verticalResizing, fromLib, placement, resizing, timeRuler);

    managers.push_back(rightClicking);
    managers.push_back(handleEditing);
    managers.push_back(handleMoving);
    managers.push_back(handleSelection);
    // Sits between the track handle managers and the element managers, so it gets each event
    // before the managers it was given. Moving this line changes who sees an event first, even
    // though the construction order stays the same.
    managers.push_back(snapping);
    managers.push_back(placement);
    managers.push_back(corners);
    managers.push_back(crossfade);
    managers.push_back(fromLib);
    managers.push_back(elementResizing);
    managers.push_back(elementVerticalResizing);
    managers.push_back(areaSelection);
    managers.push_back(elementMouseMoving);
    managers.push_back(multiselect);
    managers.push_back(keyMoving);
}

// --- per frame -----------------------------------------------------------------------------------

void Composition::update()
{
    if (!active)
        return;
    trackList->update();
    for (const auto& m : managers)
        m->update();
    // Scrolling or the window's layout moved the rectangle.
    if (!(contentRect.x1 == lastRect.x1) || !(contentRect.x2 == lastRect.x2) || !(contentRect.y1 == lastRect.y1) ||
        !(contentRect.y2 == lastRect.y2))
        resize();
    // With a kept end of 60000, a drag to 70000 widens the area at once. Dragging on back to 50000
    // leaves the kept end at 70000, and the first update after the release takes over 50000.
    if (showEndTime != keptShowEnd) {
        // While the end is dragged the area only grows; it shrinks once the end is let go.
        if (!isShowEndDragged || showEndTime > keptShowEnd) {
            keptShowEnd = showEndTime;
            updateSize();
        }
        // Outside the inner test on purpose of drawing: while a drag holds the end below the kept
        // one, the size stays but the picture still has to follow.
        dirty = true;
    }
    if (showStartTime != lastShowStart) {
        lastShowStart = showStartTime;
        dirty = true;
    }
}

void Composition::resize()
{
    if (!active)
        return;
    updateSize();
    // Taken after updateSize, which moves the edges itself; a copy made before it would make the
    // next update see that change as another move.
    lastRect = contentRect;
}

void Composition::activate()
{
    active = true;
    dirty = true;
    updateSize();
    lastRect = contentRect;
    keptShowEnd = showEndTime;
}

void Composition::draw()
{
    if (!active)
        return;
    trackList->draw();
    if (showsHint())
        emptyText->draw();
}

void Composition::drawOverlay()
{
    if (!active)
        return;
    for (const auto& m : managers)
        m->drawOverlay();
}

bool Composition::newRender()
{
    // The list is always asked, so a change it saw in a frame the area re-rendered anyway does
    // not ask for a second render.
    const bool listChanged = trackList->checkAndClearDirty();
    if (!dirty && !listChanged)
        return false;
    dirty = false;
    return true;
}

bool Composition::showsHint()
{
    return trackList->getGroupCount(false) == 0;
}

// --- input -------------------------------------------------------------------------------------

void Composition::setMouseTime(float x)
{
    // The left edge of the content is time 0, so scrolling is already included: with x1 at -500
    // and the mouse at 300, the time is the one 800 pixels into the show.
    mouseTime = utils::pixelsToTime(x - contentRect.x1);
}

void Composition::mouseMove(fw::MouseEvent& event)
{
    // The time and the offset are set before the event is forwarded, so the managers work with the
    // values of this event and not of the previous one.
    setMouseTime(positionOf(event).x);
    timelineOffsetX = contentRect.x1;
    for (const auto& m : managers)
        m->mouseMove(event);
}

void Composition::mouseDrag(fw::MouseEvent& event)
{
    setMouseTime(positionOf(event).x);
    timelineOffsetX = contentRect.x1;
    for (const auto& m : managers)
        m->mouseDrag(event);
    // Stored after the chain has run. updateMouseTime reads it later, when zooming or scrolling
    // changes the time under the mouse without a new event.
    lastDragPos = positionOf(event);
}

void Composition::mouseDown(fw::MouseEvent& event)
{
    // A press in the visible part sets the shared key priority to 0 before the managers run. A
    // press elsewhere leaves it alone but is still forwarded.
    if (UiComponent::contains(viewRect, positionOf(event)))
        KeyPriority::get() = 0;
    for (const auto& m : managers)
        m->mouseDown(event);
}

void Composition::mouseUp(fw::MouseEvent& event)
{
    for (const auto& m : managers)
        m->mouseUp(event);
}

void Composition::mouseWheel(fw::MouseEvent& event)
{
    for (const auto& m : managers)
        m->mouseWheel(event);
}

void Composition::mouseDoubleClick(fw::MouseEvent& event)
{
    for (const auto& m : managers)
        m->mouseDoubleClick(event);
}

void Composition::keyDown(fw::KeyEvent& event)
{
    for (const auto& m : managers)
        m->keyDown(event);
}

void Composition::keyUp(fw::KeyEvent& event)
{
    for (const auto& m : managers)
        m->keyUp(event);
}

// --- size and zoom ---------------------------------------------------------------------------------

void Composition::updateHeight()
{
    const float height = trackList->getContentHeight();
    // In a view 600 pixels high, groups of 240 pixels pin the content to the view and drop any
    // vertical scroll. Groups of 900 pixels keep y1, and with it the scroll position, and put y2
    // at y1 + 900.
    if (viewRect.getHeight() > height) {
        contentRect.y1 = viewRect.y1;
        contentRect.y2 = viewRect.y2;
    } else {
        contentRect.y2 = contentRect.y1 + height;
    }
}

void Composition::updateWidth()
{
    // Taking the later of the two ends lets the width grow at once and shrink only when the kept
    // end follows. At 0.01 pixels per millisecond, a show end of 180000 needs 1800 + 400 = 2200
    // pixels and music of 120000 needs 2400, so the music decides.
    const float width = std::max(utils::timeToPixels(std::max(showEndTime, keptShowEnd)) + endMargin,
                                 utils::timeToPixels(musicLength + musicMargin));
    const float visible = viewRect.getWidth();
    if (visible > width) {
        contentRect.x1 = viewRect.x1;
        contentRect.x2 = viewRect.x1 + visible;
    } else {
        // The scroll position stays, but the content never starts right of the view.
        contentRect.x1 = std::min(contentRect.x1, viewRect.x1);
        contentRect.x2 = contentRect.x1 + width;
    }
}

void Composition::updateSize()
{
    // The height is read before layoutGroups runs, so getContentHeight must be right without that
    // layout.
    updateHeight();
    updateWidth();
    trackList->layoutGroups();
    emptyText->resize();
    dirty = true;
}

void Composition::onZoomChanged()
{
    // The size comes first because updateWidth may shift the content's left edge, from which the
    // mouse time is measured.
    updateSize();
    updateMouseTime();
}

void Composition::updateMouseTime()
{
    setMouseTime(lastDragPos.x);
}

// A manager counts as dragging while it is enabled; the ruler is asked separately because it is
// not in the chain. Moving, vertical resizing, area selection and placement count in both
// directions, plain resizing and the ruler only here, track handle moving only in the vertical
// query.
bool Composition::isDraggingHorizontally()
{
    return enabled(elementResizing) || enabled(elementMouseMoving) || enabled(elementVerticalResizing) ||
           (timeRuler && timeRuler->isDragging()) || enabled(elementAreaSelection) || enabled(elementPlacement);
}

bool Composition::isDraggingVertically()
{
    return enabled(trackHandleMoving) || enabled(elementMouseMoving) || enabled(elementVerticalResizing) ||
           enabled(elementAreaSelection) || enabled(elementPlacement);
}

bool Composition::isDragging()
{
    return isDraggingHorizontally() || isDraggingVertically();
}

float Composition::getFitZoom() const
{
    const float visible = viewRect.getWidth();
    // With 1200 visible pixels, music of 120000 allows 1200 / 240000 = 0.005 and a show end of
    // 99999 allows 800 / 100000 = 0.008; the smaller zoom fits both. The + 1 avoids a division by
    // zero when the show end is 0.
    return std::min(visible / static_cast<float>(musicLength + musicMargin),
                    (visible - endMargin) / static_cast<float>(showEndTime + 1));
}

// Asks the whole chain, so a newly added manager takes part without a change here, whereas the
// drag queries have to name it.
bool Composition::isGestureEngaged()
{
    for (const auto& manager : managers)
        if (manager->isHoldingElements())
            return true;
    return false;
}

} // namespace ks
