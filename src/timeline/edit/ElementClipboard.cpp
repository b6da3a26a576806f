// The element clipboard of the moving manager: a copy keeps per-track copies of the selection,
// a paste starts a move of fresh copies that follow the mouse until the next release.
#include "timeline/edit/ElementMouseMoving.h"

#include "model/TrackList.h"
#include "ui/UiComponent.h"

namespace ks {

void ElementMouseMoving::copyElements()
{
    std::vector<TrackElements> entries;
    for (const auto& track : trackList->getTracks())
        entries.emplace_back(track, track->getSelectedElementsCloned());
    TrackRef mainTrack;
    AbstractElementRef main;
    for (const auto& [track, list] : entries) {
        for (const auto& e : list)
            if (e->mainSelected) {
                main = e;
                mainTrack = track;
                break;
            }
        if (main)
            break;
    }
    if (!main) {
        for (const auto& [track, list] : entries) {
            for (const auto& e : list)
                if (e->selected) {
                    e->mainSelected = true;
                    main = e;
                    mainTrack = track;
                    break;
                }
            if (main)
                break;
        }
    }
    if (main) {
        clipboard = std::move(entries);
        clipboardMainTrack = mainTrack;
        clipboardMainElement = main;
    } else {
        clipboard.clear();
        clipboardMainTrack.reset();
        clipboardMainElement.reset();
    }
}

void ElementMouseMoving::cutElements()
{
    copyElements();
    trackList->deleteSelectedElements(false);
}

void ElementMouseMoving::pasteElements()
{
    trackList->deselectAllElements();
    if (clipboard.empty())
        return;
    const Rectf rect = clipboardMainElement->getTrackRect(clipboardMainTrack->getRect(), clipboardMainTrack->getOffsetX());
    const vec2 anchor = UiComponent::contains(rect, lastMousePos) ? lastMousePos : rect.getCenter();
    prepareMoving(anchor, clipboard);
    setEnabled(true);
    pressSeconds = -1.0;
    updateRows(lastMousePos);
    // The rows keep the objects that will be dropped; the clipboard can be pasted again.
    for (auto& [track, list] : clipboard)
        for (auto& e : list) {
            const bool isMain = e == clipboardMainElement;
            e = e->clone();
            if (isMain)
                clipboardMainElement = e;
        }
    copying = true;
}

void ElementMouseMoving::duplicateElements()
{
    copyElements();
    pasteElements();
}

} // namespace ks
