/*
 * Flattens a group of tracks into a single track. The start and end of every element on every
 * track, with the show markers, become cut times; between two neighbouring cuts no track changes
 * what it plays, so each interval is one slice with one member per track. Each slice that plays
 * something is turned into grouped elements, which go into the new track as one ascending batch.
 * Preparing for export has to come before the slices are built, because they refer to the same
 * elements.
 */
#include "model/MergedTrack.h"

#include "core/ViewState.h"
#include "elements/GroupedElement.h"
#include "props/DeviceConfig.h"
#include "model/TrackGroup.h"

#include <set>

namespace ks {

namespace {

DeviceSegment sliceSegment(int32_t ledCount, const HardwareParams& hardware)
{
    DeviceSegment s;
    s.indexMap.clear();
    s.indexMapParam = 0;
    s.zpoi2 = false;
    s.resolution = ledCount;
    s.wauMode = false;
    s.hardware = hardware;
    return s;
}

// One segment per track, in track order, so the index of a track is also the index of its share. A
// track for which scaling returns no count gets 0 LEDs.
std::vector<DeviceSegment> sliceSegments(const std::vector<TrackRef>& tracks, int32_t mergedLedCount,
                                         const HardwareParams& hardware)
{
    std::vector<DeviceSegment> trackSegments;
    trackSegments.reserve(tracks.size());
    for (const auto& t : tracks)
        trackSegments.push_back(t->segment);
    const auto counts = DeviceConfig::scaleResolutions(trackSegments, mergedLedCount);
    std::vector<DeviceSegment> result;
    result.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i)
        result.push_back(sliceSegment(i < counts.size() ? counts[i] : 0, hardware));
    return result;
}

} // namespace

std::vector<GroupedElementData> buildMergedSlices(const std::vector<TrackRef>& tracks, int32_t mergedLedCount,
                                                  const HardwareParams& hardware)
{
    // The set sorts the cuts and drops duplicates. With show markers 0 and 1000 and elements at
    // 0-400 and 200-600, the cuts are 0, 200, 400, 600 and 1000, and the slice 600-1000 is dropped
    // as empty.
    std::set<int32_t> cuts{showStartTime, showEndTime};
    for (const auto& t : tracks) {
        for (const auto& e : t->elements) {
            cuts.insert(e->startTime);
            cuts.insert(e->endTime);
        }
    }
    const auto segments = sliceSegments(tracks, mergedLedCount, hardware);

    // Slices ascend, so each track's scan resumes where the previous slice left it.
    std::vector<size_t> firstCandidate(tracks.size(), 0);
    std::vector<GroupedElementData> slices;
    for (auto it = cuts.begin(); it != cuts.end() && std::next(it) != cuts.end(); ++it) {
        const int32_t previous = *it;
        const int32_t current = *std::next(it);
        GroupedElementData slice;
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto& list = tracks[i]->elements;
            size_t& k = firstCandidate[i];
            // Skipping for good is right only because `previous` grows from slice to slice: an
            // element over by now cannot play in a later one.
            while (k < list.size() && list[k]->endTime <= previous)
                ++k;
            AbstractElementRef playing;
            for (size_t j = k; j < list.size() && list[j]->startTime < current; ++j)
                if (list[j]->endTime > previous)
                    playing = list[j];
            // A track that plays nothing still adds a member, with a null element, so its LEDs
            // keep their place in the stack.
            slice.addMember(segments[i], playing);
        }
        if (slice.isEmpty())
            continue;
        slice.setTimes(previous, current);
        slices.push_back(std::move(slice));
    }
    return slices;
}

TrackRef buildMergedTrack(const TrackGroup& group, const DeviceSegment& mergedSegment, bool prepare)
{
    const auto& tracks = group.getTracks();
    if (tracks.empty())
        return nullptr;
    const HardwareParams& hardware = tracks.front()->segment.hardware;

    auto merged = std::make_shared<Track>();
    merged->setDeviceSegment(sliceSegment(mergedSegment.resolution, hardware));

    if (prepare) {
        const auto segments = sliceSegments(tracks, mergedSegment.resolution, hardware);
        for (size_t i = 0; i < tracks.size(); ++i)
            tracks[i]->prepareExport(segments[i]);
    }
    // Through the insertion rule like any element: selected, and never moving the show end. The
    // pieces ascend, so the batch goes in at the back in one go.
    std::vector<AbstractElementRef> pieces;
    for (const auto& slice : buildMergedSlices(tracks, mergedSegment.resolution, hardware))
        for (auto& piece : GroupedElement::createFromElements(slice, prepare))
            pieces.push_back(std::move(piece));
    merged->addElements(pieces, false);
    return merged;
}

} // namespace ks
