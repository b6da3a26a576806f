// The show in the project document: track groups, tracks and elements.
#include "project/ProjectTree.h"

#include "core/StatusMessages.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "utils/Numbers.h"
#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ks {
namespace {

fw::JsonTree colorToJson(const std::string& key, const Color& c)
{
    fw::JsonTree tree = fw::JsonTree::makeObject(key);
    tree.addChild(fw::JsonTree("r", c.r));
    tree.addChild(fw::JsonTree("g", c.g));
    tree.addChild(fw::JsonTree("b", c.b));
    return tree;
}

// The caller builds the value whether or not the condition holds; just the adding depends on it.
void addIf(fw::JsonTree& tree, bool condition, const fw::JsonTree& value)
{
    if (condition)
        tree.addChild(value);
}

// An element of the track lies within [start, end). The track's elements are in time order
// and do not overlap, so their ends ascend too.
bool overlapsTrack(const Track& track, int32_t start, int32_t end)
{
    const auto& elements = track.getElements();
    // Binary search for the first element ending after `start`. With elements at [0, 1000) and
    // [5000, 6000), the range 1000 to 5000 skips the first, finds the second and gives false,
    // since 5000 < 5000 fails; an end of 5001 gives true. Ranges that merely touch do not overlap.
    const auto after = std::partition_point(elements.begin(), elements.end(),
                                            [start](const AbstractElementRef& e) { return e->endTime <= start; });
    return after != elements.end() && (*after)->startTime < end;
}

} // namespace

fw::JsonTree ProjectTree::trackGroupsToJson(const std::vector<TrackGroupRef>& groups)
{
    // An empty list is written as an object, not an array. The element lists below do the same,
    // while "tracks" is an array even when empty.
    fw::JsonTree list = groups.empty() ? fw::JsonTree::makeObject("trackGroups") : fw::JsonTree::makeArray("trackGroups");
    for (const auto& group : groups) {
        fw::JsonTree g = fw::JsonTree::makeObject();
        g.addChild(fw::JsonTree("name", group->getName()));
        fw::JsonTree device = fw::JsonTree::makeObject("deviceConfig");
        group->getDeviceConfig().writeJson(device);
        g.addChild(std::move(device));
        fw::JsonTree tracks = fw::JsonTree::makeArray("tracks");
        for (const auto& track : group->getTracks()) {
            fw::JsonTree t = fw::JsonTree::makeObject();
            const auto& elements = track->getElements();
            fw::JsonTree list2 = elements.empty() ? fw::JsonTree::makeObject("elements") : fw::JsonTree::makeArray("elements");
            for (const auto& element : elements)
                list2.addChild(elementToJson(*element));
            t.addChild(std::move(list2));
            tracks.addChild(std::move(t));
        }
        g.addChild(std::move(tracks));
        list.addChild(std::move(g));
    }
    return list;
}

// Writes the kind and times, then the fields of that kind. An element matching no branch is stored
// with its type and times alone.
fw::JsonTree ProjectTree::elementToJson(const AbstractElement& element)
{
    fw::JsonTree e = fw::JsonTree::makeObject();
    // The enum's own number goes into the document and loadElement picks the class by number, so
    // renumbering the enum would turn stored elements into other kinds.
    e.addChild(fw::JsonTree("type", static_cast<int>(element.type)));
    e.addChild(fw::JsonTree("startTime", element.startTime));
    e.addChild(fw::JsonTree("endTime", element.endTime));
    if (element.isType(ElementType::Img)) {
        const auto& img = static_cast<const ImgElement&>(element);
        e.addChild(fw::JsonTree("id", img.imageId));
        e.addChild(fw::JsonTree("scale", img.scale));
        e.addChild(fw::JsonTree("spacing", img.spacing));
        // keepOrigSize and keepOriginalSize are two separate members. The first is stored as
        // "lockSizing", the second under its own name further down.
        e.addChild(fw::JsonTree("lockSizing", img.keepOrigSize));
        addIf(e, img.adjFlipX, fw::JsonTree("adjFlipX", true));
        addIf(e, img.adjFlipY, fw::JsonTree("adjFlipY", true));
        addIf(e, img.adjMirrorX, fw::JsonTree("adjMirrorX", true));
        addIf(e, img.adjMirrorY, fw::JsonTree("adjMirrorY", true));
        addIf(e, img.adjOffsetTop != 0.0f, fw::JsonTree("adjOffsetTop", img.adjOffsetTop));
        addIf(e, img.adjOffsetBottom != 0.0f, fw::JsonTree("adjOffsetBottom", img.adjOffsetBottom));
        addIf(e, img.keepOriginalSize, fw::JsonTree("keepOriginalSize", true));
        addIf(e, img.adjRepeatV != 1.0, fw::JsonTree("adjRepeatV", img.adjRepeatV));
        addIf(e, img.adjBrightness != 1.0f, fw::JsonTree("adjBrightness", img.adjBrightness));
        addIf(e, img.adjContrast != 1.0f, fw::JsonTree("adjContrast", img.adjContrast));
        addIf(e, img.adjSaturation != 1.0f, fw::JsonTree("adjSaturation", img.adjSaturation));
        addIf(e, img.adjHueShift != 0.0f, fw::JsonTree("adjHueShift", img.adjHueShift));
        // The hue is stored together with the switch, so a hue set while recolouring is off is not
        // kept.
        if (img.adjRecolor) {
            e.addChild(fw::JsonTree("adjRecolor", true));
            e.addChild(fw::JsonTree("adjRecolorHue", img.adjRecolorHue));
        }
        addIf(e, img.adjFpsEnabled, fw::JsonTree("adjFpsEnabled", true));
        addIf(e, img.adjFpsLimitMicros != -1.0, fw::JsonTree("adjFpsLimitMicros", img.adjFpsLimitMicros));
        img.writeStabilizeSettings(e);
    } else if (element.isType(ElementType::RqSolid)) {
        e.addChild(colorToJson("color", static_cast<const RqSolidElement&>(element).color));
    } else if (element.isType(ElementType::RqGradient)) {
        const auto& g = static_cast<const RqGradientElement&>(element);
        e.addChild(colorToJson("colorStart", g.colorStart));
        e.addChild(colorToJson("colorEnd", g.colorEnd));
    } else if (element.isType(ElementType::RqFlash)) {
        const auto& f = static_cast<const RqFlashElement&>(element);
        e.addChild(colorToJson("colorStart", f.colorStart));
        e.addChild(colorToJson("colorEnd", f.colorEnd));
        e.addChild(fw::JsonTree("ratio", f.ratio));
        e.addChild(fw::JsonTree("period", f.period));
    } else if (element.isType(ElementType::RqRainbow)) {
        const auto& r = static_cast<const RqRainbowElement&>(element);
        e.addChild(colorToJson("colorStart", r.colorStart));
        e.addChild(fw::JsonTree("period", r.period));
    } else if (element.isType(ElementType::RqDots)) {
        const auto& d = static_cast<const RqDotsElement&>(element);
        e.addChild(colorToJson("color", d.color));
        e.addChild(fw::JsonTree("spacing", d.spacing));
    } else if (element.isType(ElementType::RqPulse)) {
        const auto& p = static_cast<const RqPulseElement&>(element);
        e.addChild(colorToJson("color", p.color));
        e.addChild(fw::JsonTree("period", p.period));
    } else if (element.isType(ElementType::Crossfade)) {
        const auto& c = static_cast<const CrossfadeElement&>(element);
        e.addChild(fw::JsonTree("fadeType", c.fadeType));
        e.addChild(fw::JsonTree("fadeShape", c.fadeShape));
        e.addChild(fw::JsonTree("fadeAmount", c.fadeAmount));
        e.addChild(fw::JsonTree("fadeSmooth", c.fadeSmooth));
        e.addChild(fw::JsonTree("fadeFlip", c.fadeFlip));
        e.addChild(fw::JsonTree("hardLimit", c.hardLimit));
        // The crossfade's spacings share the key names of the image offsets; loadElement hands the
        // same two record fields, offsetTop and offsetBottom, to both kinds.
        addIf(e, c.spacingTop != 0.0f, fw::JsonTree("adjOffsetTop", c.spacingTop));
        addIf(e, c.spacingBottom != 0.0f, fw::JsonTree("adjOffsetBottom", c.spacingBottom));
    }
    return e;
}

// Builds each chosen group from its record, fills its tracks through loadElement and adds the
// groups to the show in one go. A group that does not fit its model is skipped and noted; a stored
// read error is thrown on once the parts read before it are in place.
void ProjectTree::loadTrackGroups(const RecordList<GroupRecord>& groups, bool readAll, int formatVersion)
{
    // The groups are filled outside the show and appended together at the end, also when the
    // reading stops early, so that what was read stands. Taking the guard for every element let
    // each frame, which draws the growing show under the guard, hold the reader back.
    std::vector<TrackGroupRef> built;
    // Called on a cancel, on an exception and at the normal end. The last call stands outside the
    // try block, so a throw from it does not append a second time.
    auto appendBuilt = [&] {
        std::lock_guard guard(projectMutex);
        trackList->appendGroups(built);
        built.clear();
    };
    try {
        for (size_t position = 0; position < groups.items.size(); ++position) {
            const GroupRecord& item = groups.items[position];
            // Import mode reads only the groups ticked in the import selection.
            if (!readAll && !importSelection.isSelected(static_cast<int>(position)))
                continue;
            // A copy, because the loop below may add segments and the record must stay as read.
            DeviceConfig model = item.model;
            const size_t m = item.trackCount;
            if (!item.fitsModel()) {
                KS_LOG_E("Track group with " << m << " tracks for " << model.getTotalResolution()
                                             << " LEDs skipped");
                pushStatusMessage("Error: Project is incomplete", false);
                ++readNotes.groupsLeftOut;
                continue;
            }
            // Adds one segment per pass until there is one for each stored track. With 2 segments
            // and 4 tracks it runs twice, copying the last segment each time and spreading the
            // unchanged LED total over 3, then 4. checkValid comes before segments.back(), which
            // is undefined on an empty list.
            while (static_cast<size_t>(model.getSegmentCount()) < m) {
                model.checkValid();
                int32_t total = model.getTotalResolution();
                std::vector<DeviceSegment> segments = model.segments;
                segments.push_back(segments.back());
                model.setSegments(DeviceConfig::withTotalResolution(segments, total));
            }
            std::string name = item.name.value_or(model.getCategoryName());
            // Nothing else reaches the group before it is appended: no guard needed.
            TrackGroupRef group = trackList->makeGroupFromProject(model, name);
            {
                // The dialog shares this text with the loading thread, hence the lock although the
                // group itself needs none.
                std::lock_guard lock(loadControl->mutex);
                loadControl->text = "Loading track: " + name;
            }
            // Added before its elements are read, so a group cut short by a cancel or an error
            // still reaches the show with what it has.
            built.push_back(group);
            for (size_t j = 0; j < item.tracks.size(); ++j) {
                if (j >= group->getTrackCount())
                    break;
                TrackRef track = group->getTracks()[j];
                for (const ElementRecord& element : item.tracks[j].elements) {
                    loadElement(element, track, formatVersion);
                    addLoadProgress("");
                    // Asked after each element, so a long track does not delay the stop.
                    // tOpenProject then takes the cancel with takeCancel once this returns.
                    if (cancelRequested()) {
                        appendBuilt();
                        return;
                    }
                }
                // Thrown after the loop, so the elements that were read before the error are
                // already in the track.
                rethrowIf(item.tracks[j].error);
                track->refreshNeighbors();
            }
        }
        rethrowIf(groups.error);
    } catch (...) {
        appendBuilt();
        throw;
    }
    appendBuilt();
}

// Reads the flat list of older documents, where newGroup marks the track that starts a group.
// Flags of true, false, true give one group with tracks 0 and 1 and a second with track 0. The
// groups are in the show from the start, so changes to them are made under projectMutex.
void ProjectTree::loadTracks(const RecordList<OlderTrackRecord>& tracks, bool readAll, int formatVersion)
{
    TrackGroupRef current;
    size_t k = 0;
    bool chosen = true;
    for (size_t position = 0; position < tracks.items.size(); ++position) {
        const OlderTrackRecord& item = tracks.items[position];
        // Import mode: a group is read when the track starting it is ticked.
        if (!readAll) {
            // The choice holds for the continuations that follow. With flags true, false, true and
            // just position 2 ticked, positions 0 and 1 are passed over and 2 is read. Position 0
            // decides even without newGroup, as it has no group before it.
            if (item.newGroup || position == 0)
                chosen = importSelection.isSelected(static_cast<int>(position));
            if (!chosen)
                continue;
        }
        // An older document may open with a continuation: it starts the first group.
        if (item.newGroup || !current) {
            std::lock_guard guard(projectMutex);
            current = trackList->addGroup();
            k = 0;
        }
        // Has to come before the model is dereferenced below, which needs a record that was read
        // that far.
        rethrowIf(item.error);
        const std::string& name = item.name;
        const DeviceConfig& model = *item.model;
        TrackRef receiving;
        {
            std::lock_guard guard(projectMutex);
            trackList->createNewGroup(false);
            // Runs for each track of the group, so the name and the model of the last track read
            // are the ones that stay.
            current->setName(name);
            // The group takes the model as stored: its tracks follow its segments, and the track
            // just appended goes again. Only a group of more track objects than segments grows
            // its model, the same LEDs spread over one segment per track object.
            DeviceConfig grown = model;
            // For the third track, k is 2 and three segments are needed: a stored model with one
            // segment gets two copies of it and keeps its LED total, one with three stays as it
            // is. The test for more than 0 keeps segments.back() off an empty list.
            if (static_cast<size_t>(grown.getSegmentCount()) < k + 1 && grown.getSegmentCount() > 0) {
                auto segments = grown.segments;
                int32_t total = grown.getTotalResolution();
                while (segments.size() < k + 1)
                    segments.push_back(segments.back());
                grown.setSegments(DeviceConfig::withTotalResolution(segments, total));
            }
            // A model without segments has no track to take the elements.
            grown.checkValid();
            current->setDeviceConfig(grown);
            // Fetched after setDeviceConfig, because the tracks follow the segments: index k is
            // sure to exist from then on.
            receiving = current->getTracks()[k];
            // Taken while projectMutex is held. Code that locks projectMutex while holding this
            // mutex would risk a deadlock.
            std::lock_guard lock(loadControl->mutex);
            loadControl->text = "Loading track: " + name;
        }
        for (const ElementRecord& element : item.track.elements) {
            {
                std::lock_guard guard(projectMutex);
                loadElement(element, receiving, formatVersion);
            }
            addLoadProgress("");
            if (cancelRequested())
                return;
        }
        rethrowIf(item.track.error);
        ++k;
    }
    rethrowIf(tracks.error);
}

// Makes the element for one record, notes in readNotes what will differ from the file, then adds
// it to the track. Those notes decide in finishOpen whether the show keeps its project name. The
// track needs its segment already set, as old image scales depend on it.
void ProjectTree::loadElement(const ElementRecord& r, const TrackRef& track, int formatVersion)
{
    AbstractElementRef element;
    if (r.type == 1) {
        auto it = documentImages.find(r.imageId);
        // Tested before the record's own error: a missing image costs this one element and reading
        // goes on, while an error ends the whole read.
        if (it == documentImages.end()) {
            KS_LOG_E("Image with id " << r.imageId << " doesn't exists!");
            pushStatusMessage("Error: Project is incomplete", false);
            ++readNotes.elementsLeftOut;
            return;
        }
        rethrowIf(r.error);
        auto img = std::make_shared<ImgElement>(it->second, r.lockSizing, trackList->imageBuffer, r.scale, r.imageSpacing);
        {
            // A warp stored without its speed takes the preview's, which the frames use too.
            std::unique_lock guard(projectMutex, std::defer_lock);
            if (r.source.hasChild("modifier"))
                guard.lock();
            img->loadStabilizeSettings(r.source);
        }
        // The arguments go by position, with contrast ahead of brightness. The last one is the
        // image's own present curvature, not a value from the record, so it stays unchanged.
        img->setAdjustments(r.flipX, r.flipY, r.mirrorX, r.mirrorY, r.recolor, r.repeatV, r.offsetTop, r.offsetBottom,
                            r.contrast, r.brightness, r.saturation, r.hueShift, r.recolorHue, r.fpsEnabled,
                            r.fpsLimitMicros, img->curvature);
        img->keepOriginalSize = r.keepOriginalSize;
        // Scales from versions 1 and 2 are converted to the present meaning. A scale of 1.0 with a
        // ratio of 0.5 and a repeatV of 2 becomes 0.5 with locked sizing, and 1.0 without.
        if (formatVersion <= 2) {
            img->scale *= img->getVerticalRatio(track->getDeviceSegment());
            if (!r.lockSizing)
                img->scale *= r.repeatV;
        }
        element = img;
    } else {
        rethrowIf(r.error);
        switch (r.type) {
        case 2:
            element = std::make_shared<RqSolidElement>(r.color);
            break;
        case 3:
            element = std::make_shared<RqGradientElement>(r.colorStart, r.colorEnd);
            break;
        case 4:
            element = std::make_shared<RqFlashElement>(r.colorStart, r.colorEnd, r.ratio, r.period);
            break;
        case 5:
            element = std::make_shared<RqRainbowElement>(r.colorStart, r.period);
            break;
        case 6:
            // Dots read `spacing` while images read `imageSpacing`, although elementToJson writes
            // both under the key "spacing".
            element = std::make_shared<RqDotsElement>(r.color, static_cast<double>(r.spacing));
            break;
        case 7:
            element = std::make_shared<RqPulseElement>(r.color, r.period);
            break;
        case 8:
            element = std::make_shared<CrossfadeElement>(r.fadeType, r.fadeShape, r.fadeAmount, r.fadeSmooth, r.fadeFlip,
                                                         r.hardLimit, r.offsetTop, r.offsetBottom);
            break;
        default:
            // Grouped elements were always left out; a kind this version does not know is a
            // part of the show it has to leave out.
            if (r.type != 0)
                ++readNotes.elementsLeftOut;
            return;
        }
    }
    // Times from outside may be any number: held inside the 32-bit range.
    const int32_t start = utils::truncToInt32(r.startTime);
    const int32_t end = utils::truncToInt32(r.endTime);
    // What the track changes to take the element in is told, and the show is then not the file's.
    const int32_t first = std::min(start, end);
    const int32_t last = std::max(start, end);
    // No length, or nothing after 0. Times of 500.2 and 500.9 both truncate to 500 and count as
    // left out. The branches here just count; the element goes on to addElement either way.
    if (first == last || last <= 0) {
        ++readNotes.elementsLeftOut;
    } else {
        // Compared with the truncated number, so losing a fraction is no change: 1500.7 becomes
        // 1500 and is not counted. 3000000000 cannot equal a 32-bit value and is counted, as is
        // NaN, which equals nothing.
        if (static_cast<double>(start) != std::trunc(r.startTime) || static_cast<double>(end) != std::trunc(r.endTime)
            || start > end || first < 0)
            ++readNotes.timesMoved;
        // Must run before addElement, or the new element could be found overlapping itself. The
        // part before 0 is ignored: -500 to 800 on a track holding [0, 1000) is checked as 0 to
        // 800, and counts both as moved and as cut.
        if (overlapsTrack(*track, std::max(first, 0), last))
            ++readNotes.elementsCut;
    }
    element->setTimes(start, end);
    track->addElement(element, false);
    // The track selects what it takes in; a show opens with nothing selected (an import selects
    // what it added once it is done).
    element->selected = false;
}

} // namespace ks
