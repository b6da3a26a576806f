/*
 * Places a new element on one or several tracks by mouse. Starting a placement makes one clone per
 * track, so a track's index also finds its copy, and the first mouse event after that enables the
 * manager. Each later event recomputes the covered track range and the time span of the copies,
 * and Shift switches between one picture spread over the range and the normal fit. A press or
 * release adds the copies in the range to their tracks and then resets; cancelling only resets.
 */
#include "timeline/edit/ElementPlacement.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "model/ElementList.h"
#include "model/TrackList.h"

#include <algorithm>
#include <utility>

namespace ks {

namespace {

// Pixel count divided by density gives a length, so tracks with different densities can be
// compared. The casts keep fractions: resolution 50 at density 100 gives 0.5.
double physicalLength(const Track& track)
{
    const auto& segment = track.getDeviceSegment();
    return static_cast<double>(segment.resolution) / static_cast<double>(segment.hardware.getLedDensity());
}

} // namespace

ElementPlacement::ElementPlacement(std::shared_ptr<TrackList> trackList_)
    : EditingElementsManager(std::move(trackList_))
{
    addCallbacksEditedElements();
}

void ElementPlacement::addElement(AbstractElementRef element, std::vector<TrackRef> tracks, bool fitGroups_)
{
    // The element must not be null. It only becomes the main element and the source of the clones;
    // the clones are what lands on the tracks.
    fitGroups = fitGroups_;
    targetTracks = std::move(tracks);
    anchorTime = element->startTime;
    trackList->deselectAllElements();
    trackList->setMainElement(element);
    copies.clear();
    const uint32_t count = trackList->getTrackCount();
    copies.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        copies.push_back(element->clone());
    broadcastPairs();
    pending = true;
    // One filter serves every placement: it reads the targets of the current one.
    if (!trackFilterAdded) {
        trackFilterAdded = true;
        // Outside a placement, or without targets, the filter hands the track through unchanged;
        // during one it answers with the first target.
        trackList->addTrackFilter([this](TrackRef track) {
            if (!isEnabled() || targetTracks.empty())
                return track;
            return targetTracks.front();
        });
    }
}

void ElementPlacement::broadcastPairs()
{
    onElementsPlaced.call(utils::makeElementDevicePairs(copies, trackList->getTracks()));
}

void ElementPlacement::applyShift(bool shift)
{
    if (shift == spread)
        return;
    spread = shift;
    refreshCopies();
    trackList->setDirty();
}

void ElementPlacement::refreshCopies()
{
    // Spreading takes precedence over the group fit. The group fit runs after the broadcast, so
    // its vertical values are written last.
    if (spread) {
        spreadFit();
        return;
    }
    broadcastPairs();
    if (fitGroups)
        groupFit();
}

bool ElementPlacement::rangeValid(size_t trackCount) const
{
    // The cast to int matters: firstTrack and lastTrack are -1 while no range is known, and an
    // unsigned comparison would misread that.
    const int n = static_cast<int>(trackCount);
    return firstTrack >= 0 && firstTrack < n && lastTrack >= 0 && lastTrack < n;
}

// Gives one copy its slice of a picture that covers all tracks in the list, which must contain the
// track itself. Copies other than images and crossfades are left alone.
void ElementPlacement::fitCopy(size_t index, const TrackRef& track, const std::vector<TrackRef>& list, bool keepSize,
                               bool resetAspect, int preset)
{
    if (index >= copies.size())
        return;
    AbstractElement& copy = *copies[index];
    auto* image = dynamic_cast<ImgElement*>(&copy);
    if (!image && !dynamic_cast<CrossfadeElement*>(&copy))
        return;
    double above = 0.0;
    double below = 0.0;
    double own = 1.0;
    bool passed = false;
    for (const auto& t : list) {
        if (t == track) {
            own = physicalLength(*t);
            passed = true;
        } else if (passed) {
            below += physicalLength(*t);
        } else {
            above += physicalLength(*t);
        }
    }
    if (resetAspect) {
        copy.setAspectScale(1.0);
    } else if (image && (preset == 1 || preset == 2)) {
        const double factor = preset == 1 ? 0.375 : 0.625;
        // An adjRepeatV of 4 gives 1.5 for preset 1 and 2.5 for preset 2. With 2, preset 1 would
        // give 0.75 and is raised to 1.
        copy.setAspectScale(std::clamp(factor * image->adjRepeatV, 1.0, 8.0));
    }
    const auto& segment = track->getDeviceSegment();
    // Offsets are in units of the track's own length, negative because the picture reaches past
    // its edges. For lengths 1, 2 and 1 the middle track gets -0.5 at both ends.
    copy.setVerticalStart(segment, static_cast<float>(-above / own));
    copy.setVerticalEnd(segment, static_cast<float>(-below / own));
    if (keepSize) {
        copy.updateScaleForOrigSize(segment, 1.0);
        copy.setKeepOrigSize(true, segment);
    }
}

void ElementPlacement::spreadFit()
{
    const auto tracks = trackList->getTracks();
    if (!rangeValid(tracks.size()))
        return;
    // lastTrack is inclusive, hence the +1 for the end iterator.
    const std::vector<TrackRef> range(tracks.begin() + firstTrack, tracks.begin() + lastTrack + 1);
    for (int i = firstTrack; i <= lastTrack; ++i)
        fitCopy(static_cast<size_t>(i), tracks[static_cast<size_t>(i)], range, true, true, 0);
}

void ElementPlacement::groupFit()
{
    if (!rangeValid(trackList->getTracks().size()))
        return;
    int index = 0;
    for (const auto& group : trackList->getGroups()) {
        const auto& tracks = group->getTracks();
        // Index of the group's first track in the whole track list, which relies on the groups
        // listing their tracks in that same order. The index advances before small groups are
        // skipped, so they still count: after groups of 1 and 3 tracks the next base is 4.
        const int base = index;
        index += static_cast<int>(tracks.size());
        if (tracks.size() < 2)
            continue;
        std::vector<TrackRef> collected;
        std::vector<int> indices;
        for (size_t k = 0; k < tracks.size(); ++k) {
            const int i = base + static_cast<int>(k);
            if (i >= firstTrack && i <= lastTrack) {
                collected.push_back(tracks[k]);
                indices.push_back(i);
            }
        }
        // A two-track aerial hoop shows one picture over both halves: a half covered alone
        // keeps its share of the picture's aspect.
        const bool hoop = group->getDeviceConfig().isAerialHoop() && tracks.size() == 2;
        const bool firstCollected = !indices.empty() && indices.front() == base;
        for (size_t c = 0; c < collected.size(); ++c) {
            int preset = 0;
            if (hoop) {
                // With the hoop at indices 4 and 5, a range ending at 4 gives preset 1, a range
                // starting at 5 gives preset 2, and covering both gives 0 for each.
                if (indices[c] == base)
                    preset = indices[c] == lastTrack ? 1 : 0;
                else
                    preset = firstCollected ? 0 : 2;
            }
            fitCopy(static_cast<size_t>(indices[c]), collected[c], collected, false, false, preset);
        }
    }
}

// Recomputes the range from the target tracks and the track under the mouse, so it shrinks again
// when the mouse returns. Tracks in between are included: target 2 with the mouse over 5 gives 2
// to 5.
void ElementPlacement::updateRange(const vec2& position)
{
    const auto tracks = trackList->getTracks();
    bool hit = false;
    int lo = -1;
    int hi = -1;
    auto note = [&](int i) {
        lo = lo < 0 ? i : std::min(lo, i);
        hi = std::max(hi, i);
    };
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int index = static_cast<int>(i);
        if (tracks[i]->contains(position)) {
            note(index);
            hit = true;
        }
        for (const auto& target : targetTracks)
            if (target == tracks[i])
                note(index);
    }
    // Between or outside tracks the last range stays; only the very first call falls back to the
    // targets alone.
    if (!hit && firstTrack != -1)
        return;
    if (lo < 0)
        return;
    firstTrack = lo;
    lastTrack = hi;
    refreshCopies();
}

void ElementPlacement::stretchTo(int32_t time)
{
    // The anchor may become either end: anchor 1000 with the mouse at 400 gives 400 to 1000.
    // Copies outside the range are stretched too, so they are right if the range grows.
    const int32_t start = std::min(time, anchorTime);
    const int32_t end = std::max(time, anchorTime);
    for (const auto& copy : copies) {
        copy->startTime = start;
        copy->endTime = end;
    }
}

void ElementPlacement::onMouse(fw::MouseEvent& event)
{
    if (pending) {
        // The Shift state is taken over before the range is updated, so the refresh there already
        // uses the right fit.
        applyShift(event.isShiftDown());
        setEnabled(true);
        pending = false;
    }
    if (!isEnabled())
        return;
    updateRange(vec2(static_cast<float>(event.getX()), static_cast<float>(event.getY())));
    stretchTo(mouseTime);
    trackList->setDirty();
    event.setHandled();
}

void ElementPlacement::mouseMove(fw::MouseEvent& event)
{
    onMouse(event);
}

void ElementPlacement::mouseDrag(fw::MouseEvent& event)
{
    onMouse(event);
}

void ElementPlacement::commit()
{
    trackList->deselectAll();
    const auto tracks = trackList->getTracks();
    // The i >= 0 test ends the loop at once when the range is still -1 to -1.
    for (int i = firstTrack; i <= lastTrack && i >= 0; ++i) {
        const auto index = static_cast<size_t>(i);
        if (index < tracks.size() && index < copies.size())
            tracks[index]->addElement(copies[index], true);
    }
    trackList->updateMainElement();
    if (!copies.empty())
        onShowOptions.call(copies.front()->type);
    trackList->purgeUnusedImages();
    onRulerMarkTimes.call(std::vector<int>{});
    postAction(action::SelectionChanged);
}

void ElementPlacement::reset()
{
    // Must follow commit(), which still needs the copies and the range. Placed copies live on
    // through their tracks' references.
    spread = false;
    pending = false;
    copies.clear();
    firstTrack = -1;
    lastTrack = -1;
    setEnabled(false);
}

void ElementPlacement::mouseDown(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    commit();
    reset();
    event.setHandled();
}

void ElementPlacement::mouseUp(fw::MouseEvent& event)
{
    // A release commits as well, so a placement can end with a drag. After a press has committed,
    // its release finds the manager disabled and does nothing.
    mouseDown(event);
}

bool ElementPlacement::cancelOperation()
{
    if (isEnabled()) {
        reset();
        trackList->setDirty();
    }
    return false;
}

void ElementPlacement::keyDown(fw::KeyEvent& event)
{
    TrackEventManager::keyDown(event);
    // Checked after the base class has seen the key, as it may have handled it. Any other key is
    // consumed during a placement, not just Shift.
    if (event.isHandled() || !isEnabled())
        return;
    applyShift(event.isShiftDown());
    event.setHandled();
}

void ElementPlacement::keyUp(fw::KeyEvent& event)
{
    if (event.isHandled() || !isEnabled())
        return;
    applyShift(event.isShiftDown());
    event.setHandled();
}

void ElementPlacement::drawEditedElements()
{
    if (!isEnabled())
        return;
    const auto tracks = trackList->getTracks();
    for (int i = firstTrack; i <= lastTrack && i >= 0; ++i) {
        const auto index = static_cast<size_t>(i);
        // Indices only grow, so once one is out of bounds the rest are too.
        if (index >= tracks.size() || index >= copies.size())
            break;
        const auto& track = tracks[index];
        copies[index]->draw(track->getDeviceSegment(), track->getRect(), track->getOffsetX(), 0.8f);
    }
}

std::vector<AbstractElementRef> ElementPlacement::getEditedElements()
{
    // Includes the copies outside the current range; empty after a reset.
    return copies;
}

} // namespace ks
