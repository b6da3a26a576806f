#pragma once
// One prop, or one group of identical props, on the timeline: its prop model and one track per
// LED segment of that model, in segment order. Lays its tracks out one under another, sizes and
// animates them by the track view mode, tells every element who owns it and builds the merged
// track of a multi-segment prop.
#include "formats/DataCacheList.h"
#include "props/DeviceConfig.h"
#include "model/Track.h"
#include "model/TrackHandle.h"
#include "elements/TrackOwnerInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class TrackGroup;
using TrackGroupRef = std::shared_ptr<TrackGroup>;

// Always held through a shared pointer (the owner callbacks it hands out refer to it weakly).
class TrackGroup : public std::enable_shared_from_this<TrackGroup> {
public:
    // Makes the group's handle; its text widgets wait for the main thread (see TrackHandle).
    TrackGroup(Rectf* area, Rectf* clip);
    TrackGroup(Rectf* area, Rectf* clip, const TrackRef& firstTrack);

    // Tracks, name, model and active flag; not the selection, caches or merged track.
    TrackGroupRef clone() const;

    void setName(const std::string& newName);
    const std::string& getName() const { return name; }
    // Makes the tracks match the model's segments: extra tracks go, missing ones are copies of
    // the last track (or new empty ones), and each track takes its segment.
    void setDeviceConfig(const DeviceConfig& config);
    const DeviceConfig& getDeviceConfig() const { return deviceConfig; }

    // Grows the model by a copy of the track's segment when the tracks outnumber the segments.
    void addTrack(const TrackRef& track);
    void clearTracks()
    {
        tracks.clear();
        dataCacheList.clear();
        ownerBindingStale = true;
    }
    size_t getTrackCount() const { return tracks.size(); }
    TrackRef getFirstTrack() const { return tracks.empty() ? nullptr : tracks[0]; }
    TrackRef getSecondTrack() const { return tracks.size() < 2 ? nullptr : tracks[1]; }
    const std::vector<TrackRef>& getTracks() const { return tracks; }
    AbstractElementRef getMainElement() const;
    const TrackHandleRef& getTrackHandle() const { return handle; }

    // The single track, or the merged track kept until the tracks or the model change.
    TrackRef getMergedTrack();
    // Forgets the merged track; the next getMergedTrack builds it from the tracks again.
    void dropMergedTrack() { mergedTrack.reset(); }
    // A snapshot for a show generator's worker, readied for `segment`; never a live track.
    TrackRef getExportTrack(const DeviceSegment& segment);

    // What the show generators made of this group, per segment; cleared whenever the
    // group's content changes.
    DataCacheList& getDataCacheList() { return dataCacheList; }

    // --- layout ----------------------------------------------------------------------------
    // Stacks the tracks from `y` below the top of the content area.
    void setPosition(float y);
    void moveBy(const vec2& delta);
    void updateTrackHeights(bool animated);
    Rectf getBounds() const;
    // Edges count as inside.
    bool contains(const vec2& p) const;
    float getHeight() const;
    bool isAnimating() const;

    // --- selection -------------------------------------------------------------------------
    void select();
    void unselect();
    void setActive(bool value);
    void selectAllElements();
    void deselectAll();
    // Run after the group dropped its merged track for a change of its tracks or model; the
    // preview puts its picture rebuild here. Empty until set.
    std::function<void()> refreshCallback;

    // Only the group's own flag: the active flag and the tracks stay as they are.
    void setSelectedFlag(bool value) { selected = value; }
    bool isSelected() const { return selected; }
    bool isActive() const { return active; }

    // --- per frame -------------------------------------------------------------------------
    // Animates heights; binds the elements to their owner again where the record can have
    // changed since the last binding (a track joined, a segment, the name or the model changed).
    void update();
    // The name, the tracks or the model changed since the last check.
    bool checkChanged();
    // The active flag changed since the last call: a change of the selection, not of the show.
    bool takeActiveChanged();
    bool takeDirty();

    // What the elements of `track` learn about their owner.
    TrackOwnerInfo makeOwnerInfo(const Track& track) const;

private:
    std::vector<TrackRef> tracks;
    std::string name;
    std::string lastName;
    DeviceConfig deviceConfig;
    DeviceConfig lastDeviceConfig;
    Rectf* clip = nullptr;
    Rectf* area = nullptr;
    Rectf groupRect;
    TrackHandleRef handle;
    bool selected = false;
    bool active = false;
    bool lastActive = false;
    bool dirty = false;
    TrackRef mergedTrack;
    DataCacheList dataCacheList;
    // Every track must bind its elements again: the tracks, the name or the model changed.
    bool ownerBindingStale = true;

    void unselectTracks();
    void refreshGroupRect();
};

} // namespace ks
