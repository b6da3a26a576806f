#pragma once
// The project document read into plain records, with no show model, pictures or GL: the document
// comes from outside, and this is the part that parses it. The project tree applies the records.
//
// A list that breaks off on a bad item keeps the items before it and the error; applying the
// records rethrows it at the point where the item would have been applied, so a bad document
// keeps what a reader of the whole tree would have kept before failing.
//
// Required values are read strictly: a time that is not a number, a kind or an id that is not
// an integer, a flag that is not true or false, a list or a prop model that is not an object
// fail like a missing key, instead of turning into 0 and changing the show unseen. Optional
// values keep the lenient reading with their defaults.
#include "props/DeviceConfig.h"
#include "model/TrackViewItem.h"

#include "fw/Color.h"
#include "fw/JsonTree.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct ImageEntry {
    std::string name;
    int id = 0;
};

// "music" or "video"; errors of the JSON tree are kept in `error` for the loader to log.
struct MediaRecord {
    std::string filename;
    int offset = 0;
    float scale = 0.0f;
    float volume = 100.0f;
    bool muted = false;
    std::exception_ptr error;
};

struct ElementRecord {
    int type = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    fw::Color color;
    fw::Color colorStart;
    fw::Color colorEnd;
    int ratio = 0;
    int period = 0;
    int spacing = 0;
    // Pictures: the stored id, then the keys read only when the id is known.
    int imageId = 0;
    double scale = 0.0;
    double imageSpacing = 0.0;
    bool lockSizing = false;
    bool flipX = false;
    bool flipY = false;
    bool mirrorX = false;
    bool mirrorY = false;
    bool recolor = false;
    float repeatV = 1.0f;
    float offsetTop = 0.0f;
    float offsetBottom = 0.0f;
    float contrast = 1.0f;
    float brightness = 1.0f;
    float saturation = 1.0f;
    float hueShift = 0.0f;
    float recolorHue = 0.0f;
    bool fpsEnabled = false;
    double fpsLimitMicros = -1.0;
    bool keepOriginalSize = false;
    // The element's object, for the picture's stabilizing keys that the element reads itself.
    fw::JsonTree source;
    // Crossfades.
    int fadeType = 0;
    int fadeShape = 0;
    float fadeAmount = 0.0f;
    float fadeSmooth = 0.0f;
    bool fadeFlip = false;
    double hardLimit = 5000.0;
    // A key after "type" (and a picture's "id") that failed.
    std::exception_ptr error;
};

struct TrackRecord {
    std::vector<ElementRecord> elements;
    std::exception_ptr error; // the element list broke off here
};

// One of "trackGroups" (format 5).
struct GroupRecord {
    DeviceConfig model{0};
    std::optional<std::string> name;
    // Entries of "tracks", whatever was read of them.
    size_t trackCount = 0;
    std::vector<TrackRecord> tracks;

    // A model with segments has an LED for each track at least; a group with more tracks is left
    // out of the show.
    bool fitsModel() const
    {
        return model.getSegmentCount() == 0 || trackCount <= static_cast<size_t>(model.getTotalResolution());
    }
};

// One of "tracks" (format 4 and older): one track, maybe continuing the previous group.
struct OlderTrackRecord {
    bool newGroup = true;
    std::string name;
    std::optional<DeviceConfig> model;
    TrackRecord track;
    std::exception_ptr error; // the prop model failed
};

struct FilterRecord {
    std::string name;
    std::vector<int> ids;
    std::vector<TrackViewItem::UiParams> params;
};

struct SolutionRecord {
    std::optional<int> start;
    std::optional<bool> repeat;
    std::optional<int> realtimePreview;
    std::optional<bool> discreteColors;
    std::optional<int> end;
    bool fixedTrackOrder = false;
    int trackViewActive = 3;
    int trackViewOption = 3;
    std::optional<int> libraryContent;
    // The preview keys present, by name; speeds are checked when applied.
    fw::JsonTree source;
    std::optional<DeviceConfig> customDevice;
    std::string library;
    bool hasLibrary = false;
    std::exception_ptr error;
};

template <typename T>
struct RecordList {
    std::vector<T> items;
    std::exception_ptr error;
};

struct DocumentRecords {
    int formatVersion = 0;
    std::optional<MediaRecord> music;
    std::optional<MediaRecord> video;
    // Pictures and elements: the size of the progress bar.
    int total = 0;
    RecordList<ImageEntry> images;
    RecordList<GroupRecord> groups;
    RecordList<OlderTrackRecord> olderTracks;
    bool hasFilters = false;
    RecordList<FilterRecord> filters;
    SolutionRecord solution;
    RecordList<int> markers;
};

// A required value that is there but does not convert.
struct ExcUnreadableValue : fw::JsonTree::Exception {
    using fw::JsonTree::Exception::Exception;
};

// Never throws for a bad document: every failure is kept in the records.
DocumentRecords readDocumentRecords(const fw::JsonTree& root);
ElementRecord readElementRecord(const fw::JsonTree& json);
MediaRecord readMediaRecord(const fw::JsonTree& media, const std::string& prefix);

// The error at which applying the records to a show ends, in the order an open applies them;
// none when the whole document reads. Errors in parts the open passes over (a left-out group, an
// element of a picture the document does not list) do not count.
std::exception_ptr readingStop(const DocumentRecords& records);

// Rethrows `error` when set.
void rethrowIf(const std::exception_ptr& error);

} // namespace ks
