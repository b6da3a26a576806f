/*
 * Turns a parsed project document into plain records and keeps failures as stored exceptions
 * beside what was read before them. readDocumentRecords reads the sections one after another, so a
 * broken one does not keep the next from being read. The require helpers throw on a value that
 * does not convert, while utils::safeGet is given a fallback. readingStop then goes through the
 * finished records in order and picks the first error that counts for the show, and rethrowIf
 * throws a stored one again.
 */
#include "project/DocumentRecords.h"

#include "model/TrackViewOptions.h"
#include "utils/SafeGet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace ks {
namespace {

using ValueType = fw::JsonTree::ValueType;

// What a node holds, for the message of a value that does not convert.
std::string describe(const fw::JsonTree& node)
{
    if (node.isObject())
        return "an object";
    if (node.isArray())
        return "a list";
    if (!node.isValue() || node.getValueType() == ValueType::Null)
        return "empty";
    std::string text = node.getValue();
    // Keeps messages short: a text of 30 bytes is shown as its first 24 and "...".
    if (text.size() > 24)
        text = text.substr(0, 24) + "...";
    return "\"" + text + "\"";
}

// Declared as not returning, so the require functions can end in this call without a return value.
[[noreturn]] void unreadable(const std::string& key, const fw::JsonTree& node, const std::string& wanted)
{
    throw ExcUnreadableValue("\"" + key + "\" is " + describe(node) + ", not " + wanted);
}

// A number, or a text that is wholly one (older writers may have quoted numbers).
double requireNumber(const fw::JsonTree& parent, const std::string& key)
{
    const fw::JsonTree& node = parent.getChild(key);
    const ValueType type = node.getValueType();
    if (node.isValue()
        && (type == ValueType::Int || type == ValueType::UInt || type == ValueType::Double || type == ValueType::String)) {
        std::istringstream in(node.getValue());
        double value = 0.0;
        // The whole text must be used up: "12 " passes, "12px" leaves "px" and fails. Infinity and
        // NaN are refused, so callers get finite values.
        if (in >> value && (in >> std::ws).eof() && std::isfinite(value))
            return value;
    }
    unreadable(key, node, "a number");
}

// A whole number is stored as a number; a fraction is cut off as the document's readers always did.
int requireInt(const fw::JsonTree& parent, const std::string& key)
{
    // Cut toward zero before the range test: 3.9 gives 3 and -3.9 gives -3. The test is done on
    // the double, because casting one outside the range of int is undefined.
    const double value = std::trunc(requireNumber(parent, key));
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        unreadable(key, parent.getChild(key), "a number in range");
    return static_cast<int>(value);
}

// A flag, or a whole number as older writers stored it; 2.0 counts as a whole number, since the
// writer puts a whole real down as "2".
bool requireBool(const fw::JsonTree& parent, const std::string& key)
{
    const fw::JsonTree& node = parent.getChild(key);
    const ValueType type = node.getValueType();
    if (node.isValue() && type == ValueType::Bool)
        return node.getValue() != "0";
    // Text is not in this list, so a quoted "1" is refused here although requireNumber would take
    // it. 2.0 gives true, 0.5 is unreadable.
    if (node.isValue() && (type == ValueType::Int || type == ValueType::UInt || type == ValueType::Double)) {
        const double value = requireNumber(parent, key);
        if (value == std::trunc(value))
            return value != 0.0;
    }
    unreadable(key, node, "true or false");
}

// Lists are written as arrays, or as objects while empty.
const fw::JsonTree& requireList(const fw::JsonTree& parent, const std::string& key)
{
    const fw::JsonTree& node = parent.getChild(key);
    if (!node.isArray() && !node.isObject())
        unreadable(key, node, "a list");
    return node;
}

const fw::JsonTree& requireObject(const fw::JsonTree& parent, const std::string& key)
{
    const fw::JsonTree& node = parent.getChild(key);
    if (!node.isObject())
        unreadable(key, node, "an object");
    return node;
}

// A prop model whose type does not read would silently become the default prop.
DeviceConfig readModel(const fw::JsonTree& json)
{
    // The numbers are dropped; the calls are there to throw. An absent key is accepted.
    for (const char* key : {"type", "device"})
        if (json.hasChild(key))
            requireInt(json, key);
    return DeviceConfig(json);
}

fw::Color colorFromJson(const fw::JsonTree& parent, const std::string& key)
{
    // The channels are not clamped here, so values outside 0 to 1 pass on as they are.
    const fw::JsonTree& c = requireObject(parent, key);
    return fw::Color(static_cast<float>(requireNumber(c, "r")), static_cast<float>(requireNumber(c, "g")),
                     static_cast<float>(requireNumber(c, "b")));
}

void readKindKeys(const fw::JsonTree& json, ElementRecord& r)
{
    using utils::safeGet;
    // Keys read with a require helper throw and end the element; those read with safeGet have a
    // fallback. Fields after a failing key keep their initial values, so a record with an error is
    // filled in part.
    switch (r.type) {
    case 2:
        r.color = colorFromJson(json, "color");
        break;
    case 3:
        r.colorStart = colorFromJson(json, "colorStart");
        r.colorEnd = colorFromJson(json, "colorEnd");
        break;
    case 4:
        r.colorStart = colorFromJson(json, "colorStart");
        r.colorEnd = colorFromJson(json, "colorEnd");
        r.ratio = requireInt(json, "ratio");
        r.period = requireInt(json, "period");
        break;
    case 5:
        r.colorStart = colorFromJson(json, "colorStart");
        r.period = requireInt(json, "period");
        break;
    case 6:
        r.color = colorFromJson(json, "color");
        r.spacing = requireInt(json, "spacing");
        break;
    case 7:
        r.color = colorFromJson(json, "color");
        r.period = requireInt(json, "period");
        // The pattern itself takes 24 ms.
        if (r.period < 24)
            unreadable("period", json.getChild("period"), "24 or more");
        break;
    case 8:
        // This kind requires none of its own keys, just the times below.
        r.fadeType = safeGet(json, "fadeType", 0);
        r.fadeShape = safeGet(json, "fadeShape", 0);
        r.fadeAmount = safeGet(json, "fadeAmount", 0.0f);
        r.fadeSmooth = safeGet(json, "fadeSmooth", 0.0f);
        r.fadeFlip = safeGet(json, "fadeFlip", false);
        r.hardLimit = safeGet(json, "hardLimit", 5000.0);
        r.offsetTop = safeGet(json, "adjOffsetTop", 0.0f);
        r.offsetBottom = safeGet(json, "adjOffsetBottom", 0.0f);
        break;
    case 1:
        // Scale, spacing and lockSizing must read; the keys from adjRepeatV on may be absent in a
        // document.
        r.scale = requireNumber(json, "scale");
        r.imageSpacing = requireNumber(json, "spacing");
        r.lockSizing = requireBool(json, "lockSizing");
        r.source = json;
        r.repeatV = safeGet(json, "adjRepeatV", 1.0f);
        r.flipX = safeGet(json, "adjFlipX", false);
        r.flipY = safeGet(json, "adjFlipY", false);
        r.mirrorX = safeGet(json, "adjMirrorX", false);
        r.mirrorY = safeGet(json, "adjMirrorY", false);
        r.recolor = safeGet(json, "adjRecolor", false);
        r.offsetTop = safeGet(json, "adjOffsetTop", 0.0f);
        r.offsetBottom = safeGet(json, "adjOffsetBottom", 0.0f);
        r.contrast = safeGet(json, "adjContrast", 1.0f);
        r.brightness = safeGet(json, "adjBrightness", 1.0f);
        r.saturation = safeGet(json, "adjSaturation", 1.0f);
        r.hueShift = safeGet(json, "adjHueShift", 0.0f);
        r.recolorHue = safeGet(json, "adjRecolorHue", 0.0f);
        r.fpsEnabled = safeGet(json, "adjFpsEnabled", false);
        r.fpsLimitMicros = safeGet(json, "adjFpsLimitMicros", -1.0);
        r.keepOriginalSize = safeGet(json, "keepOriginalSize", false);
        break;
    default:
        // The record comes back without an error, so an unknown kind does not end its track.
        return; // grouped elements and unknown kinds are left out, times unread
    }
    // Read last, so an error in the kind's own keys is the one reported.
    r.startTime = requireNumber(json, "startTime");
    r.endTime = requireNumber(json, "endTime");
}

TrackRecord readTrack(const fw::JsonTree& elements)
{
    TrackRecord track;
    try {
        // Of the kinds 2, broken 1, broken 3, 2 the list keeps the first two, the track's error is
        // that of the third, and the fourth is not read. A broken picture stays because its error
        // counts just when the document lists that picture, which trackStop decides.
        for (const auto& element : elements) {
            track.elements.push_back(readElementRecord(element));
            // A bad element ends the list where it stands, as applying it would.
            if (track.elements.back().error && track.elements.back().type != 1) {
                // Taken before pop_back, which destroys the record that holds it.
                track.error = track.elements.back().error;
                track.elements.pop_back();
                break;
            }
        }
    } catch (...) {
        // Reached when the type or a picture's id does not read: readElementRecord throws then,
        // and no record is added for that element.
        track.error = std::current_exception();
    }
    return track;
}

size_t countElements(const fw::JsonTree& tracks)
{
    // Counts what the document holds, before any conversion; elements that later fail to read are
    // included.
    size_t total = 0;
    for (const auto& track : tracks)
        if (track.hasChild("elements"))
            total += track.getChild("elements").getNumChildren();
    return total;
}

void readGroups(const fw::JsonTree& list, RecordList<GroupRecord>& out)
{
    try {
        for (const auto& item : list) {
            GroupRecord group;
            // A failure in the model or the track list leaves through the outer catch: this group
            // is not added and the list ends. A failure inside a track is kept in the group, and
            // reading goes on with the next one.
            group.model = readModel(requireObject(item, "deviceConfig"));
            const fw::JsonTree& tracks = requireList(item, "tracks");
            // The number in the document. group.tracks may end up shorter, since reading stops at
            // the first broken track.
            group.trackCount = tracks.getNumChildren();
            // Tracks need a model with a segment to grow from.
            if (group.trackCount > 0)
                group.model.checkValid();
            if (item.hasChild("name")) {
                // A name that does not convert is no reason to give up the group; it keeps its
                // initial name.
                try {
                    group.name = item.getChild("name").getValue<std::string>();
                } catch (const std::exception&) {
                    utils::safeGet(item, "name", ""); // logs what is wrong with it
                }
            }
            for (size_t j = 0; j < group.trackCount; ++j) {
                try {
                    group.tracks.push_back(readTrack(requireList(tracks.getChild(j), "elements")));
                } catch (...) {
                    // A track whose element list is missing or of the wrong kind still gets a
                    // record, so its error has a place in the order of tracks.
                    TrackRecord broken;
                    broken.error = std::current_exception();
                    group.tracks.push_back(std::move(broken));
                }
                // Both ways above have added a track, so back() is valid.
                if (group.tracks.back().error)
                    break;
            }
            // Later groups are read even after a broken one: a group that the show skips
            // never reaches its error.
            out.items.push_back(std::move(group));
        }
    } catch (...) {
        out.error = std::current_exception();
    }
}

void readOlderTracks(const fw::JsonTree& list, RecordList<OlderTrackRecord>& out)
{
    try {
        for (const auto& item : list) {
            OlderTrackRecord t;
            t.newGroup = utils::safeGet(item, "newGroup", true);
            t.name = utils::safeGet(item, "name", "Imported track");
            try {
                t.model = readModel(item);
                // A model that reads but is not valid stays in t.model; t.error is what tells of
                // it.
                t.model->checkValid();
            } catch (...) {
                t.error = std::current_exception();
                out.items.push_back(std::move(t));
                // The elements are not read for a track without a usable model, but the tracks
                // after it are.
                continue;
            }
            try {
                t.track = readTrack(requireList(item, "elements"));
            } catch (...) {
                // Kept apart from t.error: here the model is good and only the elements failed.
                t.track.error = std::current_exception();
            }
            out.items.push_back(std::move(t));
        }
    } catch (...) {
        out.error = std::current_exception();
    }
}

void readSolution(const fw::JsonTree& root, SolutionRecord& s)
{
    using utils::safeGet;
    // One try covers the whole section, so the first failure leaves the later fields at their
    // initial values: with a bad "end", start and repeat are set but the library is not read.
    try {
        const fw::JsonTree& solution = requireObject(root, "solution");
        s.source = solution;
        s.start = requireInt(solution, "start");
        s.repeat = requireBool(solution, "repeat");
        // Where hasChild is asked first, an absent key leaves the field untouched instead of
        // giving it the fallback.
        if (solution.hasChild("realtimePreview"))
            s.realtimePreview = safeGet(solution, "realtimePreview", 0);
        if (solution.hasChild("discreteColors"))
            s.discreteColors = safeGet(solution, "discreteColors", false);
        s.end = requireInt(solution, "end");
        s.fixedTrackOrder = safeGet(solution, "fixedTrackOrder", false);
        s.trackViewActive = safeGet(solution, "trackViewActive", 3);
        s.trackViewOption = safeGet(solution, "trackViewOption", 3);
        if (solution.hasChild("libraryContent"))
            s.libraryContent = safeGet(solution, "libraryContent", 0);
        if (solution.hasChild("userCustomDevice"))
            s.customDevice = DeviceConfig(solution.getChild("userCustomDevice"));
        if (solution.hasChild("library")) {
            // Tells a document with an empty library value from one without the key.
            s.hasLibrary = true;
            s.library = safeGet(solution, "library", "");
        }
    } catch (...) {
        s.error = std::current_exception();
    }
}

// The first error of a track's elements, passing over pictures the document does not list.
std::exception_ptr trackStop(const TrackRecord& track, const std::set<int>& pictures)
{
    // The kept elements come before the point where the track's reading ended, so their errors are
    // looked at first. A broken picture 7 stops the show if the document lists 7 and is passed
    // over if not.
    for (const ElementRecord& element : track.elements)
        if (element.error && (element.type != 1 || pictures.contains(element.imageId)))
            return element.error;
    return track.error;
}

} // namespace

std::exception_ptr readingStop(const DocumentRecords& records)
{
    if (records.images.error)
        return records.images.error;
    // The picture list has no error at this point, so the set holds every id the document lists.
    std::set<int> pictures;
    for (const ImageEntry& image : records.images.items)
        pictures.insert(image.id);
    if (records.formatVersion > 4) {
        for (const GroupRecord& group : records.groups.items) {
            // Errors inside a group that does not fit its model do not count, as the show skips
            // that group.
            if (!group.fitsModel())
                continue;
            for (const TrackRecord& track : group.tracks)
                if (std::exception_ptr error = trackStop(track, pictures))
                    return error;
        }
        // The list's own error lies behind the last group read, so it comes after those of the
        // groups.
        if (records.groups.error)
            return records.groups.error;
    } else {
        for (const OlderTrackRecord& track : records.olderTracks.items) {
            // Without a model the track's elements were not read, so this error comes first.
            if (track.error)
                return track.error;
            if (std::exception_ptr error = trackStop(track.track, pictures))
                return error;
        }
        if (records.olderTracks.error)
            return records.olderTracks.error;
    }
    if (records.hasFilters && records.filters.error)
        return records.filters.error;
    if (records.solution.error)
        return records.solution.error;
    // Null when the markers read as well, which means nothing stops the reading.
    return records.markers.error;
}

void rethrowIf(const std::exception_ptr& error)
{
    // The test is needed: rethrowing a null pointer is undefined.
    if (error)
        std::rethrow_exception(error);
}

ElementRecord readElementRecord(const fw::JsonTree& json)
{
    ElementRecord r;
    // The type and a picture's id are read outside the try and throw to the caller. Without the
    // type a record cannot be judged, and trackStop needs the id even when the other keys fail.
    r.type = requireInt(json, "type");
    if (r.type == 1)
        r.imageId = requireInt(json, "id");
    try {
        readKindKeys(json, r);
    } catch (...) {
        r.error = std::current_exception();
    }
    return r;
}

MediaRecord readMediaRecord(const fw::JsonTree& media, const std::string& prefix)
{
    MediaRecord r;
    // Audio falls back to scale 1, other media to 0. The fallback also stands when there is no
    // file name.
    r.scale = prefix == "audio" ? 1.0f : 0.0f;
    try {
        if (!media.hasChild("filename"))
            return r;
        r.filename = media.getValueForKey<std::string>("filename");
        // The prefix completes the key: "audio" reads "audioOffset", "video" reads "videoOffset".
        r.offset = utils::safeGet(media, prefix + "Offset", 0);
        r.scale = utils::safeGet(media, prefix + "Scale", r.scale);
        r.volume = utils::safeGet(media, prefix + "Volume", 100.0f);
        r.muted = utils::safeGet(media, prefix + "Muted", false);
    } catch (...) {
        // A record that failed names no file; its error tells it from media that was never set.
        r.filename.clear();
        r.error = std::current_exception();
    }
    return r;
}

DocumentRecords readDocumentRecords(const fw::JsonTree& root)
{
    DocumentRecords d;
    // A missing version counts as 0 and so takes the older form, with tracks outside groups.
    d.formatVersion = utils::safeGet(root, "formatVersion", 0);
    if (root.hasChild("music"))
        d.music = readMediaRecord(root.getChild("music"), "audio");
    if (root.hasChild("video"))
        d.video = readMediaRecord(root.getChild("video"), "video");

    // The pictures and the elements are added up: 12 pictures and two groups with 30 and 50
    // elements give 92.
    size_t total = root.hasChild("images") ? root.getChild("images").getNumChildren() : 0;
    if (d.formatVersion > 4) {
        if (root.hasChild("trackGroups"))
            for (const auto& group : root.getChild("trackGroups"))
                if (group.hasChild("tracks"))
                    total += countElements(group.getChild("tracks"));
    } else if (root.hasChild("tracks")) {
        total += countElements(root.getChild("tracks"));
    }
    // Capped at the largest int before the cast.
    d.total = static_cast<int>(std::min<size_t>(total, 0x7fffffff));

    try {
        for (const auto& item : requireList(root, "images")) {
            ImageEntry entry;
            entry.name = item.getValueForKey<std::string>("name");
            entry.id = requireInt(item, "id");
            // Added once name and id are both read, so the list holds whole entries up to the
            // first bad one.
            d.images.items.push_back(std::move(entry));
        }
    } catch (...) {
        d.images.error = std::current_exception();
    }

    if (d.formatVersion > 4) {
        // readGroups stores its own errors; this try is for a "trackGroups" that is no list. The
        // older branch works the same way.
        try {
            readGroups(requireList(root, "trackGroups"), d.groups);
        } catch (...) {
            d.groups.error = std::current_exception();
        }
    } else {
        try {
            readOlderTracks(requireList(root, "tracks"), d.olderTracks);
        } catch (...) {
            d.olderTracks.error = std::current_exception();
        }
    }

    // Filters may be absent. readingStop looks at their error only when this flag is set.
    d.hasFilters = root.hasChild("filters");
    if (d.hasFilters) {
        try {
            for (const auto& item : requireList(root, "filters")) {
                FilterRecord f;
                f.name = item.getChild("name").getValue<std::string>();
                for (const auto& entry : requireList(item, "groups"))
                    f.ids.push_back(requireInt(entry, "id"));
                f.params = TrackViewOptions::readUiParams(item);
                // A filter with one unreadable id is left out whole and ends the list; the filters
                // before it stay.
                d.filters.items.push_back(std::move(f));
            }
        } catch (...) {
            d.filters.error = std::current_exception();
        }
    }

    readSolution(root, d.solution);

    try {
        // Marker times are whole numbers, fractions cut off. Markers before a bad one are kept.
        for (const auto& item : requireList(root, "markers"))
            d.markers.items.push_back(requireInt(item, "time"));
    } catch (...) {
        d.markers.error = std::current_exception();
    }
    return d;
}

} // namespace ks
