/*
 * Carries the active track groups to a new place in the list. A gesture starts with arm, turns
 * into a drag in mouseDrag, and ends in mouseUp or cancelOperation. While dragging, the mouse
 * position is turned into a drop index, which both the overlay line and the final drop read. The
 * group list itself is touched at the release and not before, so abandoning a drag needs no repair
 * of it.
 */
#include "timeline/edit/TrackHandleMoving.h"

#include "core/AppClock.h"
#include "core/CursorState.h"
#include "draw/Draw.h"
#include "model/TrackList.h"
#include "ui/UiComponent.h"
#include "utils/MouseEvent.h"

#include <cmath>

namespace ks {

TrackHandleMoving::TrackHandleMoving(std::shared_ptr<TrackList> trackList) : TrackEventManager(std::move(trackList)) {}

void TrackHandleMoving::arm(vec2 position, float threshold_)
{
    enabled = true;
    pressPos = position;
    pressSeconds = appElapsedSeconds();
    threshold = threshold_;
    dragging = false;
}

void TrackHandleMoving::setDuplicate(bool value)
{
    if (value == duplicate)
        return;
    duplicate = value;
    // Before the drag has started the cursor stays at -1, even when the modifier changes.
    cursorType = dragging ? (duplicate ? copyCursor : moveCursor) : -1;
}

void TrackHandleMoving::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled() || !enabled)
        return;
    // A replayed event carries no fresh modifier state.
    if (utils::isNativeMouseEvent(event))
        setDuplicate(event.isMetaDown());
    const vec2 p = utils::getEventPos(event);
    if (!dragging) {
        const vec2 d = p - pressPos;
        // Squared lengths avoid a root, and the limit itself does not start a drag: with a
        // threshold of 10, a move of (6, 8) gives 100 and waits, while (6, 9) gives 117 and
        // starts.
        if (d.x * d.x + d.y * d.y > threshold * threshold || appElapsedSeconds() - pressSeconds > holdSeconds)
            dragging = true;
    }
    if (dragging) {
        updateDropIndex(p);
        cursorType = duplicate ? copyCursor : moveCursor;
    }
    // Taken even before the drag starts, so later managers do not act on the small movements of an
    // armed press.
    event.setHandled();
}

void TrackHandleMoving::updateDropIndex(vec2 p)
{
    // Outside the visible area the last drop index is kept; inside it, a point away from all group
    // edges clears it.
    if (!UiComponent::contains(trackList->getVisibleRect(), p))
        return;
    dropIndex = -1;
    const auto& groups = trackList->getGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (std::fabs(p.y - groups[i]->getBounds().y1) < edgeDistance) {
            // Index i means in front of group i, and the group count means behind the last one.
            // When two top edges are within reach the upper group in the list wins.
            dropIndex = static_cast<int>(i);
            return;
        }
    }
    if (!groups.empty() && std::fabs(p.y - groups.back()->getBounds().y2) < edgeDistance)
        dropIndex = static_cast<int>(groups.size());
}

void TrackHandleMoving::keyDown(fw::KeyEvent& event)
{
    // The base goes first: an Escape that cancels the drag clears the enabled flag, and the
    // duplicate state is then left alone.
    TrackEventManager::keyDown(event);
    if (!event.isHandled() && enabled)
        setDuplicate(event.isMetaDown());
}

void TrackHandleMoving::keyUp(fw::KeyEvent& event)
{
    if (!event.isHandled() && enabled)
        setDuplicate(event.isMetaDown());
}

void TrackHandleMoving::mouseUp(fw::MouseEvent& event)
{
    // The handled mark is not looked at, so the gesture ends with whatever release arrives.
    if (!enabled)
        return;
    enabled = false;
    // Without a drag the release is a click for the selection manager.
    if (!dragging)
        return;
    // Has to run before the resets below, because it reads the drop index.
    dropTracks(event);
    dropIndex = -1;
    dragging = false;
    cursorType = -1;
    event.setHandled();
}

void TrackHandleMoving::dropTracks(fw::MouseEvent&)
{
    if (dropIndex < 0 || static_cast<uint32_t>(dropIndex) > trackList->countGroups())
        return;
    bool moved = false;
    const bool copy = duplicate;
    int index = dropIndex;
    trackList->modifyGroups([&](std::vector<TrackGroupRef>& list) {
        std::vector<TrackGroupRef> carried;
        if (copy) {
            for (const auto& g : list)
                if (g->isActive())
                    carried.push_back(g->clone());
            // A separate loop after the cloning, which picks the groups by their active flag.
            for (const auto& g : list)
                g->deselectAll();
        } else {
            std::vector<TrackGroupRef> kept;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i]->isActive()) {
                    carried.push_back(list[i]);
                    // Each carried group in front of the drop point shifts it up by one once
                    // removed. With A B C D, B active and a drop index of 3, the kept list is A C
                    // D, the index becomes 2 and the result is A C B D.
                    if (static_cast<int>(i) < dropIndex)
                        --index;
                } else {
                    kept.push_back(list[i]);
                }
            }
            list = std::move(kept);
        }
        // With no active group nothing is inserted, and the list is not marked as changed.
        if (carried.empty())
            return;
        list.insert(list.begin() + index, carried.begin(), carried.end());
        moved = true;
    });
    if (moved)
        trackList->markChanged(true);
}

bool TrackHandleMoving::getDropLineY(float& y)
{
    if (dropIndex < 0)
        return false;
    const auto& groups = trackList->getGroups();
    if (static_cast<size_t>(dropIndex) < groups.size())
        y = groups[static_cast<size_t>(dropIndex)]->getBounds().y1;
    else if (!groups.empty())
        y = groups.back()->getBounds().y2;
    else
        return false;
    return true;
}

void TrackHandleMoving::drawOverlay()
{
    float y = 0.0f;
    if (!dragging || !getDropLineY(y))
        return;
    const Rectf clip = trackList->getVisibleRect();
    // The drop edge may be scrolled out of view while its index is still valid; the line is then
    // not drawn, though a release would still drop there.
    if (y < clip.y1 || y > clip.y2)
        return;
    Draw::line(vec2(clip.x1, y), vec2(clip.x2, y), ColorA(1.0f, 1.0f, 1.0f, 0.8f), false, 3.0f);
}

bool TrackHandleMoving::cancelOperation()
{
    // An armed press that has not become a drag counts as an operation too, so Escape is taken for
    // it as well.
    if (!enabled)
        return false;
    enabled = false;
    dragging = false;
    dropIndex = -1;
    cursorType = -1;
    return true;
}

} // namespace ks
