#pragma once
// The show of a multi-segment prop as one strip: time is cut at every element boundary of every
// track, and each slice that plays something becomes grouped elements stacking the segments.
#include "elements/GroupedElementData.h"
#include "props/DeviceSegment.h"
#include "model/Track.h"

#include <vector>

namespace ks {

class TrackGroup;

// The slices of the given tracks between consecutive cut times (the show markers and every
// element start and end), skipping those where no track plays. Each member carries its track's
// share of `mergedLedCount` and the timing block `hardware`.
std::vector<GroupedElementData> buildMergedSlices(const std::vector<TrackRef>& tracks, int32_t mergedLedCount,
                                                  const HardwareParams& hardware);

// The merged track of a group for `mergedSegment` (only its LED count is used); with `prepare`
// the tracks' elements are readied for export first. Null for a group without tracks.
TrackRef buildMergedTrack(const TrackGroup& group, const DeviceSegment& mergedSegment, bool prepare);

} // namespace ks
