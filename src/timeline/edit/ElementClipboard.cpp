// The element clipboard of the moving manager: a copy keeps per-track copies of the selection,
// a paste starts a move of fresh copies that follow the mouse until the next release.
#include "timeline/edit/ElementMouseMoving.h"

#include "core/StatusMessages.h"
#include "model/TrackList.h"
#include "ui/UiComponent.h"

#include <algorithm>
#include <string>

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
        clipboardPictures.capture(trackList->imageBuffer, clipboard);
    } else {
        clipboard.clear();
        clipboardMainTrack.reset();
        clipboardMainElement.reset();
        clipboardPictures.clear();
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
    // The show may no longer hold the clipboard's pictures (another show was opened since the
    // copy): they come along into its store, or their elements stay out of the paste.
    if (const size_t left = clipboardPictures.bringInto(trackList->imageBuffer, clipboard); left > 0) {
        pushStatusMessage("Not pasted: " + std::to_string(left) + (left == 1 ? " element" : " elements") +
                              " whose picture is missing",
                          true);
        if (!keepMainInClipboard())
            return;
    }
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

bool ElementMouseMoving::keepMainInClipboard()
{
    for (const auto& [track, list] : clipboard)
        if (std::find(list.begin(), list.end(), clipboardMainElement) != list.end())
            return true;
    for (const auto& [track, list] : clipboard)
        if (!list.empty()) {
            clipboardMainTrack = track;
            clipboardMainElement = list.front();
            clipboardMainElement->mainSelected = true;
            return true;
        }
    clipboard.clear();
    clipboardMainTrack.reset();
    clipboardMainElement.reset();
    clipboardPictures.clear();
    return false;
}

void ElementMouseMoving::duplicateElements()
{
    copyElements();
    pasteElements();
}

} // namespace ks
