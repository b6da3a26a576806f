/*
 * Passes each unhandled mouse or key event on to the track handles, which do the work themselves;
 * no state is kept here. Key presses go through the base class first, so shortcuts and Escape are
 * dealt with before a handle sees the key.
 */
#include "timeline/edit/TrackHandleEditing.h"

#include "model/TrackList.h"

namespace ks {

namespace {

// A copy: a handle's focus can change the list while it is walked.
template <typename F>
void forEachHandle(TrackList& list, F f)
{
    const auto groups = list.getGroups();
    for (const auto& g : groups)
        f(*g->getTrackHandle());
}

} // namespace

TrackHandleEditing::TrackHandleEditing(std::shared_ptr<TrackList> trackList) : TrackEventManager(std::move(trackList))
{
}

void TrackHandleEditing::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    forEachHandle(*trackList, [&](TrackHandle& h) { h.mouseDown(event); });
}

void TrackHandleEditing::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    forEachHandle(*trackList, [&](TrackHandle& h) { h.mouseMove(event); });
}

void TrackHandleEditing::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    forEachHandle(*trackList, [&](TrackHandle& h) { h.mouseDrag(event); });
}

void TrackHandleEditing::mouseDoubleClick(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    forEachHandle(*trackList, [&](TrackHandle& h) { h.mouseDoubleClick(event); });
}

void TrackHandleEditing::keyDown(fw::KeyEvent& event)
{
    // For Escape the base calls cancelOperation below; when that ended an edit the event comes
    // back handled and the handles do not get the same key again.
    TrackEventManager::keyDown(event);
    if (event.isHandled())
        return;
    forEachHandle(*trackList, [&](TrackHandle& h) { h.keyDown(event); });
}

bool TrackHandleEditing::cancelOperation()
{
    bool any = false;
    // cancelEditing stands left of the || so that it runs for every handle; the other way round,
    // the first success would skip the rest.
    forEachHandle(*trackList, [&](TrackHandle& h) { any = h.cancelEditing() || any; });
    return any;
}

} // namespace ks
