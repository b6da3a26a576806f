/*
 * Keeps the tracks of one prop in step with its device config, one track per segment, and derives
 * from them the row layout, the merged and export tracks and the owner records of the elements.
 * Edits only raise flags or clear caches; the work follows when update() renews owner bindings and
 * checkChanged() compares the name, tracks and config with the last seen state. Row heights have
 * two steps: updateTrackHeights() sets targets, and setPosition() stacks the rows with the heights
 * reached so far.
 */
#include "model/TrackGroup.h"

#include "core/SettingsValues.h"
#include "model/MergedTrack.h"
#include "utils/Geometry.h"

#include <algorithm>

namespace ks {

// The handle exists from here on; the other methods use it without a null check.
TrackGroup::TrackGroup(Rectf* area, Rectf* clip) : clip(clip), area(area)
{
    // Groups made for snapshots have no view; the handle then follows an empty clip.
    static Rectf noClip;
    handle = std::make_shared<TrackHandle>(groupRect, clip ? *clip : noClip, name);
    handle->setDeviceConfig(deviceConfig);
}

TrackGroup::TrackGroup(Rectf* area, Rectf* clip, const TrackRef& firstTrack) : TrackGroup(area, clip)
{
    addTrack(firstTrack);
}

// Adding the tracks collects a segment list from them; the full config set afterwards replaces it.
// The group's own selected flag isn't copied.
TrackGroupRef TrackGroup::clone() const
{
    auto copy = std::make_shared<TrackGroup>(area, clip);
    for (const auto& t : tracks)
        copy->addTrack(t->clone());
    copy->setName(name);
    copy->setDeviceConfig(deviceConfig);
    copy->setActive(active);
    return copy;
}

void TrackGroup::setName(const std::string& newName)
{
    name = newName;
    handle->refreshNameField();
    handle->updateSize();
    dirty = true;
    ownerBindingStale = true;
}

// Fits the tracks to the segments: going from three tracks to two segments drops the last track
// with its elements, going from one to three adds two clones of the last track, elements included.
// Heights jump to their targets without animation.
void TrackGroup::setDeviceConfig(const DeviceConfig& config)
{
    deviceConfig = config;
    const size_t segmentCount = deviceConfig.segments.size();
    if (tracks.size() > segmentCount)
        tracks.resize(segmentCount);
    while (tracks.size() < segmentCount)
        tracks.push_back(tracks.empty() ? std::make_shared<Track>(area, clip, -1.0f) : tracks.back()->clone());
    for (size_t i = 0; i < segmentCount; ++i)
        tracks[i]->setDeviceSegment(deviceConfig.segments[i]);
    handle->setDeviceConfig(deviceConfig);
    dataCacheList.clear();
    ownerBindingStale = true;
    updateTrackHeights(false);
}

void TrackGroup::addTrack(const TrackRef& track)
{
    tracks.push_back(track);
    // A segment is added only when the config has none for this track, so a config that already
    // covers it stays as it is.
    if (tracks.size() > deviceConfig.segments.size())
        deviceConfig.segments.push_back(track->segment);
    dataCacheList.clear();
    ownerBindingStale = true;
    updateTrackHeights(true);
}

AbstractElementRef TrackGroup::getMainElement() const
{
    for (const auto& t : tracks)
        if (auto e = t->getMainElement())
            return e;
    return nullptr;
}

// A single track is returned itself, not a copy, so changes to the result change the group. A
// merged track is kept until checkChanged() finds a change in the tracks or the config.
TrackRef TrackGroup::getMergedTrack()
{
    if (tracks.size() == 1)
        return tracks.front();
    if (!mergedTrack)
        mergedTrack = buildMergedTrack(*this, deviceConfig.mergeSegments(), false);
    return mergedTrack;
}

TrackRef TrackGroup::getExportTrack(const DeviceSegment& segment)
{
    if (tracks.empty())
        return nullptr;
    TrackRef source;
    if (tracks.size() == 1) {
        source = tracks.front();
    } else {
        // Built anew for each call, since it is cut for the given segment and must not replace the
        // cached merged track.
        source = buildMergedTrack(*this, segment, true);
    }
    source->prepareExport(segment);
    // The worker must never hold live elements: it could outlive them, or release the last
    // reference to GL objects away from the main thread.
    return source->cloneForExport();
}

// `y` counts from the top of the area. The rows use the current height, not the target, so this
// must run again while heights animate.
void TrackGroup::setPosition(float y)
{
    float top = y + (area ? area->y1 : 0.0f);
    const float left = clip ? clip->x1 : 0.0f;
    const float right = clip ? clip->x2 : 0.0f;
    for (const auto& t : tracks) {
        t->rect = Rectf(left, top, right, top + t->height);
        top += t->height;
    }
    refreshGroupRect();
}

void TrackGroup::moveBy(const vec2& delta)
{
    for (const auto& t : tracks)
        t->rect.offset(delta);
    refreshGroupRect();
}

void TrackGroup::refreshGroupRect()
{
    groupRect = getBounds();
    handle->setPosition(vec2(groupRect.x1, groupRect.y1));
}

// One track gets 80, two get 40 each, and more tracks keep 40 each, unless the view mode picks
// another rule.
void TrackGroup::updateTrackHeights(bool animated)
{
    if (tracks.empty())
        return;
    const float n = static_cast<float>(tracks.size());
    const float perTrackMin = std::max(40.0f, 80.0f / n);
    for (const auto& t : tracks) {
        float h = perTrackMin;
        switch (globTrackView) {
        case 3: {
            const int32_t total = deviceConfig.getTotalResolution();
            // Shares the group's height by LED count: with two tracks, a total of 120 LEDs and
            // segments of 30 and 90, k is 80 / 120 and the rows get 20 and 60.
            const float k = total > 0 ? perTrackMin * n / static_cast<float>(total) : 0.0f;
            h = std::max(20.0f, static_cast<float>(t->segment.resolution) * k);
            break;
        }
        case 2: {
            // 30 LEDs at a density of 60 give a height of 50.
            const float density = t->segment.hardware.ledDensity;
            // A strip without a density has no length to show: it gets the smallest height.
            h = density > 0 ? std::max(20.0f, static_cast<float>(t->segment.resolution) / density * 100.0f) : 20.0f;
            break;
        }
        case 1:
            h = std::max(20.0f, 40.0f / n);
            break;
        default:
            break;
        }
        t->targetHeight = h;
        if (!animated)
            t->height = h;
    }
}

Rectf TrackGroup::getBounds() const
{
    if (tracks.empty())
        return Rectf();
    // Starts from the first track, because a union with an empty rectangle could stretch the
    // bounds to the origin.
    Rectf bounds = tracks.front()->rect;
    for (size_t i = 1; i < tracks.size(); ++i)
        bounds = utils::unionRects(bounds, tracks[i]->rect);
    return bounds;
}

bool TrackGroup::contains(const vec2& p) const
{
    if (tracks.empty())
        return false;
    const Rectf b = getBounds();
    return p.x >= b.x1 && p.x <= b.x2 && p.y >= b.y1 && p.y <= b.y2;
}

float TrackGroup::getHeight() const
{
    float sum = 0.0f;
    for (const auto& t : tracks)
        sum += t->height;
    return sum;
}

// The exact comparison works only because the animation ends by jumping onto the target.
bool TrackGroup::isAnimating() const
{
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->height != t->targetHeight; });
}

void TrackGroup::unselectTracks()
{
    for (const auto& t : tracks)
        t->selected = false;
}

// A selected group is also active; unselect() leaves it active, while setActive(false) takes the
// selection away too.
void TrackGroup::select()
{
    selected = true;
    active = true;
}

void TrackGroup::unselect()
{
    selected = false;
    unselectTracks();
}

void TrackGroup::setActive(bool value)
{
    active = value;
    if (!value) {
        selected = false;
        unselectTracks();
    }
}

void TrackGroup::selectAllElements()
{
    for (const auto& t : tracks)
        t->selectAll();
    active = true;
}

void TrackGroup::deselectAll()
{
    for (const auto& t : tracks)
        t->clearSelection();
    active = false;
    selected = false;
    unselectTracks();
}

// For a track not in the group the index equals the track count and the segment keeps its default.
TrackOwnerInfo TrackGroup::makeOwnerInfo(const Track& track) const
{
    TrackOwnerInfo info;
    info.deviceConfig = deviceConfig;
    info.groupName = name;
    uint64_t index = 0;
    bool found = false;
    for (const auto& t : tracks) {
        if (t.get() == &track) {
            found = true;
            break;
        }
        ++index;
    }
    info.trackIndex = index;
    info.ledOffset = static_cast<int32_t>(index) * track.segment.resolution;
    if (found)
        info.segment = track.segment;
    return info;
}

void TrackGroup::update()
{
    handle->update();
    const std::weak_ptr<const TrackGroup> weakGroup = weak_from_this();
    for (const auto& t : tracks) {
        t->animateHeight();
        // A stale group binds all its tracks again, otherwise only those that ask for it are
        // bound.
        if (!ownerBindingStale && !t->needsOwnerBinding())
            continue;
        // Both weak: the track owns the elements that keep this callback. The record is built
        // when asked, so it follows the group until the binding is renewed.
        t->setOwnerInfoCallback([weakGroup, weakTrack = std::weak_ptr<const Track>(t)]() {
            auto group = weakGroup.lock();
            auto track = weakTrack.lock();
            if (!group || !track)
                return TrackOwnerInfo();
            return group->makeOwnerInfo(*track);
        });
    }
    ownerBindingStale = false;
    bool stale = false;
    for (const auto& t : tracks)
        stale = stale || t->cachesStale;
    if (stale) {
        for (const auto& t : tracks)
            t->cachesStale = false;
        // One clear serves all tracks, so their flags are lowered together first.
        dataCacheList.clear();
    }
}

bool TrackGroup::checkChanged()
{
    const bool nameChanged = name != lastName;
    lastName = name;
    bool tracksChanged = false;
    // The track is asked before the `||`, so a change found earlier can't keep later tracks from
    // updating their own state.
    for (const auto& t : tracks)
        tracksChanged = t->checkChanged() || tracksChanged;
    const bool modelChanged = deviceConfig != lastDeviceConfig;
    if (modelChanged)
        lastDeviceConfig = deviceConfig;
    if (tracksChanged || modelChanged) {
        // Dropped before the callback runs, so a callback that asks for the merged track gets a
        // new one. A new name alone leaves it in place.
        mergedTrack.reset();
        if (refreshCallback)
            refreshCallback();
    }
    // Generated data carries the group name and was cut for the old tracks and model.
    if (nameChanged || tracksChanged || modelChanged)
        dataCacheList.clear();
    return nameChanged || tracksChanged || modelChanged;
}

// Reports a change once. Switching on and off again between two calls goes unnoticed.
bool TrackGroup::takeActiveChanged()
{
    const bool changed = active != lastActive;
    lastActive = active;
    return changed;
}

bool TrackGroup::takeDirty()
{
    // Every flag is asked, so each is cleared.
    bool result = handle->newRender();
    result = dirty || result;
    for (const auto& t : tracks)
        result = t->takeDirty() || result;
    if (result)
        dirty = false;
    return result;
}

} // namespace ks
