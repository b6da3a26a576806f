/*
 * Turns a mouse drag into a selection that is rebuilt from scratch at each change. mouseDown
 * stores the anchor and the selection of that moment, drags and modifier changes run applyBand,
 * and mouseUp updates the main element and the active groups. The stored selection stays fixed
 * during the band, so adding and toggling are measured against the press and not against the
 * previous frame.
 */
#include "timeline/edit/ElementAreaSelection.h"

#include "core/Callbacks.h"
#include "draw/Draw.h"
#include "model/TrackList.h"
#include "ui/UiComponent.h"
#include "utils/MouseEvent.h"

#include <utility>

namespace ks {

const ColorA ElementAreaSelection::fillColor{0.0f, 0.4765f, 0.7968f, 0.3f};
const ColorA ElementAreaSelection::outlineColor{0.0f, 0.4765f, 0.7968f, 1.0f};

ElementAreaSelection::ElementAreaSelection(std::shared_ptr<TrackList> trackList_)
    : TrackEventManager(std::move(trackList_))
{
}

vec2 ElementAreaSelection::viewOrigin() const
{
    // Where the track list's local origin lies in the window. Scrolled by 300 it is -300, so a
    // press at 100 is stored as 400; after scrolling on to 350 the anchor shows at 50.
    return -trackList->toLocal(vec2(0.0f));
}

Rectf ElementAreaSelection::getBand() const
{
    const vec2 a = anchor + viewOrigin();
    // Sorting the corners lets the band be dragged up or to the left as well.
    return Rectf(glm::min(a, current), glm::max(a, current));
}

void ElementAreaSelection::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeft())
        return;
    const vec2 pos = utils::getEventPos(event);
    const bool start = event.isAltDown() ||
                       (UiComponent::contains(trackList->getVisibleRect(), pos) && !trackList->hasElementAt(pos));
    if (!start)
        return;
    // Saved before the deselection below and even without a modifier, so pressing Shift in
    // mid-drag can bring these elements back.
    previousSelection = trackList->getSelectedElements();
    shift = event.isShiftDown();
    cmd = event.isMetaDown();
    if (!shift && !cmd)
        trackList->deselectAllElements();
    anchor = pos - viewOrigin();
    current = pos;
    onShowOptions.call(ElementType::Grouped);
    setEnabled(true);
}

void ElementAreaSelection::applyBand()
{
    // Starting from nothing drops elements the band has moved off again.
    trackList->deselectAllElements();
    const Rectf band = getBand();
    trackList->selectElementsInRect(vec2(band.x1, band.y1), vec2(band.x2, band.y2));
    // Shift wins when both keys are held. With Cmd, an element selected before and now inside the
    // band ends up unselected, while one outside it gets its selection back.
    if (shift) {
        for (const auto& e : previousSelection)
            e->selected = true;
    } else if (cmd) {
        for (const auto& e : previousSelection)
            e->selected = !e->selected;
    }
    trackList->setDirty();
}

void ElementAreaSelection::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled() || !enabled)
        return;
    current = utils::getEventPos(event);
    applyBand();
    event.setHandled();
}

void ElementAreaSelection::mouseUp(fw::MouseEvent& event)
{
    if (!enabled)
        return;
    // A band that ends with nothing selected skips these updates.
    if (trackList->hasSelectedElements()) {
        trackList->updateMainElement();
        trackList->updateActiveGroups();
        trackList->markChanged(false);
    }
    setEnabled(false);
    event.setHandled();
}

void ElementAreaSelection::takeModifiers(unsigned modifiers)
{
    const bool newCmd = (modifiers & fw::mods::Cmd) != 0;
    const bool newShift = (modifiers & fw::mods::Shift) != 0;
    // The selection follows a modifier without any mouse movement. If both changed, the second
    // pass runs with both new values.
    if (newCmd != cmd) {
        cmd = newCmd;
        applyBand();
    }
    if (newShift != shift) {
        shift = newShift;
        applyBand();
    }
}

void ElementAreaSelection::keyDown(fw::KeyEvent& event)
{
    if (!enabled)
        return;
    takeModifiers(event.getModifiers());
    // While a band is up, every key that gets here is consumed, not just the modifiers.
    event.setHandled();
}

void ElementAreaSelection::keyUp(fw::KeyEvent& event)
{
    if (!enabled)
        return;
    takeModifiers(event.getModifiers());
    event.setHandled();
}

void ElementAreaSelection::drawOverlay()
{
    if (!enabled)
        return;
    const Rectf band = getBand();
    Draw::rect(band, fillColor);
    Draw::rectOutline(band, outlineColor, 1.0f);
}

} // namespace ks
