// The project document's top level, pictures, media, settings and markers.
#include "project/ProjectTree.h"

#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "props/PreviewSettings.h"
#include "ui/ColorHistory.h"
#include "ui/FavoriteColors.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace ks {
namespace {

// A list the readers accept in both forms: empty it stays an object.
fw::JsonTree makeList(const std::string& key, std::vector<fw::JsonTree> items)
{
    // Filters refer to track groups by position, so lists keep the order of the vector they came
    // from. The items are moved out, and the caller's vector is consumed.
    fw::JsonTree list = items.empty() ? fw::JsonTree::makeObject(key) : fw::JsonTree::makeArray(key);
    for (auto& item : items)
        list.addChild(std::move(item));
    return list;
}

// A name from the document that may only name a file inside the folder it is joined to.
bool isPlainFileName(const std::string& name)
{
    // Both separators are refused on every platform, so a document is judged the same wherever it
    // is opened. Only the whole names "." and ".." are refused: "a..png" passes, while "../a.png"
    // and "sub\a.png" do not. A zero character is refused because calls that take C strings would
    // stop reading there.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// The fallback covers a value that is there but unusable as well. With a fallback of 140, a stored
// 0, -20 or NaN gives 140, and 75 stays 75.
float speedOrDefault(const fw::JsonTree& solution, const std::string& key, float fallback)
{
    float value = utils::safeGet(solution, key, fallback);
    return std::isfinite(value) && value > 0.0f ? value : fallback;
}

} // namespace

// Takes everything from `data` and no lock here, which lets it run on the save thread while the
// show is being edited.
fw::JsonTree ProjectTree::projectToJson(const ProjectData& data)
{
    fw::JsonTree root = fw::JsonTree::makeObject("project");
    root.addChild(trackGroupsToJson(data.groups));
    // An empty filter list is left out altogether. The import treats a missing list and an empty
    // one alike: neither offers a "Views" row.
    if (!data.filters.empty()) {
        std::vector<fw::JsonTree> filters;
        for (const auto& filter : data.filters)
            filters.push_back(filter.toJson());
        root.addChild(makeList("filters", std::move(filters)));
    }
    if (!data.viewItems.empty())
        root.addChild(TrackViewOptions::toJson(data.viewItems));
    root.addChild(imagesToJson(data.images));
    root.addChild(musicToJson(data));
    root.addChild(videoToJson(data));
    root.addChild(solutionToJson(data));
    root.addChild(markersToJson(data.markers));
    root.addChild(fw::JsonTree("appVersion", "4.5"));
    // The readers branch on this number: from 5 on they read "trackGroups", below 5 the older
    // "tracks". It has to change together with the layout written above.
    root.addChild(fw::JsonTree("formatVersion", 5));
    return root;
}

// Only the last part of the path is kept, because loadImages joins the name to the "images" folder
// of the opened project. The id goes along so that loadImages can map it to the id the picture
// gets in the store at that time.
fw::JsonTree ProjectTree::imagesToJson(const std::vector<Image>& images)
{
    std::vector<fw::JsonTree> items;
    for (const auto& image : images) {
        fw::JsonTree item = fw::JsonTree::makeObject();
        item.addChild(fw::JsonTree("name", image.path.filename().string()));
        item.addChild(fw::JsonTree("id", image.id));
        items.push_back(std::move(item));
    }
    return makeList("images", std::move(items));
}

// Without a path the object stays empty, and a missing "filename" means no music to the import.
// Values that equal the defaults of ProjectData, such as offset 0, volume 100 and not muted, are
// not written.
fw::JsonTree ProjectTree::musicToJson(const ProjectData& data)
{
    fw::JsonTree music = fw::JsonTree::makeObject("music");
    if (data.musicPath.empty())
        return music;
    // The bare name is written, not musicPath: loadMusic refuses a name with a separator and looks
    // for the file in globTmpDir.
    music.addChild(fw::JsonTree("filename", data.musicName));
    if (data.audioOffset != 0)
        music.addChild(fw::JsonTree("audioOffset", data.audioOffset));
    if (data.audioScale > 0.0f)
        music.addChild(fw::JsonTree("audioScale", data.audioScale));
    if (data.audioVolume < 100.0f)
        music.addChild(fw::JsonTree("audioVolume", data.audioVolume));
    if (data.audioMute)
        music.addChild(fw::JsonTree("audioMuted", true));
    return music;
}

fw::JsonTree ProjectTree::videoToJson(const ProjectData& data)
{
    fw::JsonTree video = fw::JsonTree::makeObject("video");
    if (data.videoPath.empty())
        return video;
    // Unlike the music, the video is stored by its whole path, since loadVideo hands the name on
    // as it stands and joins it to no folder.
    video.addChild(fw::JsonTree("filename", data.videoPath.string()));
    if (data.videoOffset != 0)
        video.addChild(fw::JsonTree("videoOffset", data.videoOffset));
    // ProjectData starts videoScale at 0, so a scale that was never set is left out. audioScale
    // starts at 1 and is therefore written.
    if (data.videoScale > 0.0f)
        video.addChild(fw::JsonTree("videoScale", data.videoScale));
    if (data.videoVolume < 100.0f)
        video.addChild(fw::JsonTree("videoVolume", data.videoVolume));
    if (data.videoMute)
        video.addChild(fw::JsonTree("videoMuted", true));
    return video;
}

fw::JsonTree ProjectTree::solutionToJson(const ProjectData& data)
{
    fw::JsonTree s = fw::JsonTree::makeObject("solution");
    s.addChild(fw::JsonTree("start", data.start));
    s.addChild(fw::JsonTree("end", data.end));
    s.addChild(fw::JsonTree("repeat", data.repeat));
    s.addChild(fw::JsonTree("realtimePreview", data.realtimePreview));
    s.addChild(fw::JsonTree("discreteColors", data.discreteColors));
    s.addChild(fw::JsonTree("library", data.library));
    s.addChild(fw::JsonTree("trackViewActive", data.trackViewActive));
    s.addChild(fw::JsonTree("trackViewOption", data.trackViewOption));
    s.addChild(fw::JsonTree("libraryContent", data.libraryContent));
    if (data.fixedTrackOrder)
        s.addChild(fw::JsonTree("fixedTrackOrder", true));
    const PreviewValues& p = data.preview;
    s.addChild(fw::JsonTree("previewMode", p.previewMode));
    s.addChild(fw::JsonTree("previewPoiRpm", p.previewPoiRpm));
    s.addChild(fw::JsonTree("previewHoopRpm", p.previewHoopRpm));
    s.addChild(fw::JsonTree("previewClubRpm", p.previewClubRpm));
    s.addChild(fw::JsonTree("previewBuugengRpm", p.previewBuugengRpm));
    s.addChild(fw::JsonTree("previewFanRpm", p.previewFanRpm));
    s.addChild(fw::JsonTree("previewWandRpm", p.previewWandRpm));
    s.addChild(fw::JsonTree("previewWheelRpm", p.previewWheelRpm));
    s.addChild(fw::JsonTree("previewStaffRpm", p.previewStaffRpm));
    s.addChild(fw::JsonTree("previewDragonRpm", p.previewDragonRpm));
    s.addChild(fw::JsonTree("previewFlipBuugeng", p.previewFlipBuugeng));
    s.addChild(fw::JsonTree("previewFlipClub", p.previewFlipClub));
    s.addChild(fw::JsonTree("previewPlay", p.previewPlay));
    s.addChild(fw::JsonTree("displayVideo", p.displayVideo));
    // A null tree means there is no history to write. The copy is needed because `data` is const
    // and the node must carry the key "colorHistory", whatever key it had before.
    if (data.colorHistory.getNodeType() != fw::JsonTree::NodeType::Null) {
        fw::JsonTree history = data.colorHistory;
        history.setKey("colorHistory");
        s.addChild(std::move(history));
    }
    // favoriteColors is only a container: its children go straight into "solution", without the
    // container's own node. The import looks for "favoriteColors" directly under "solution", so
    // wrapping them would hide them from it.
    for (const auto& list : data.favoriteColors.getChildren())
        s.addChild(list);
    fw::JsonTree device = fw::JsonTree::makeObject("userCustomDevice");
    data.customDevice.writeJson(device);
    s.addChild(std::move(device));
    return s;
}

// Only the time is stored. loadMarkers sets committedTime from it again.
fw::JsonTree ProjectTree::markersToJson(const std::vector<Marker>& markers)
{
    std::vector<fw::JsonTree> items;
    for (const auto& marker : markers) {
        fw::JsonTree item = fw::JsonTree::makeObject();
        item.addChild(fw::JsonTree("time", marker.time));
        items.push_back(std::move(item));
    }
    return makeList("markers", std::move(items));
}

// ---- reading -------------------------------------------------------------------------------

void ProjectTree::addLoadProgress(const std::string& text)
{
    // One call counts one finished item towards `total`. An empty text still counts, but leaves
    // the last text showing.
    std::lock_guard lock(loadControl->mutex);
    ++loadControl->done;
    if (!text.empty())
        loadControl->text = text;
}

bool ProjectTree::cancelRequested()
{
    // State 4 is a cancel that was asked for and not yet carried out; the import thread turns it
    // into 5 when it ends.
    std::lock_guard lock(loadControl->mutex);
    return loadControl->state == 4;
}

// The order of the steps matters. The total is set before loadImages reports its first item, and
// the track groups come before the filters, because a filter names its groups by their position in
// the loaded list.
void ProjectTree::readDocument(const fw::JsonTree& root, const fs::path& folder)
{
    // A list that breaks off keeps its error in its record. Each step takes over the good items
    // first and raises the error afterwards, so the damage costs only what follows it.
    const DocumentRecords records = readDocumentRecords(root);
    const int formatVersion = records.formatVersion;
    KS_LOG_I("Format version: " << formatVersion);
    if (records.music)
        loadMusic(*records.music, MediaOrigin::OpenedShow);
    if (records.video)
        loadVideo(*records.video);
    countProjectItems(records);
    loadImages(records.images, folder);
    if (formatVersion > 4) {
        loadTrackGroups(records.groups, true, formatVersion);
        // The lock covers only this call and ends with the block; loadFilters, loadSolution and
        // loadMarkers each take the same mutex themselves.
        std::lock_guard guard(projectMutex);
        trackList->loadTrackViewItems(root);
    } else {
        loadTracks(records.olderTracks, true, formatVersion);
    }
    loadFilters(records);
    loadSolution(records.solution);
    loadMarkers(records.markers);
}

void ProjectTree::countProjectItems(const DocumentRecords& records)
{
    std::lock_guard lock(loadControl->mutex);
    loadControl->total = records.total;
}

void ProjectTree::loadImages(const RecordList<ImageEntry>& images, const fs::path& folder)
{
    // The map goes from ids in the document to ids in the store. Entries of a document read
    // earlier must go, since two documents may use the same id for different pictures.
    documentImages.clear();
    const size_t n = images.items.size();
    std::vector<fs::path> paths;
    for (const ImageEntry& image : images.items) {
        // A refused name is replaced by an empty one before the join, because joining an absolute
        // path would drop the folder in front of it.
        fs::path path = folder / "images" / fs::u8path(isPlainFileName(image.name) ? image.name : std::string());
        if (!isPlainFileName(image.name)) {
            // Never read outside the folder: the picture counts as missing.
            KS_LOG_E("Image name is not a plain file name: " << image.name);
            path = folder / "images" / ("missing-" + std::to_string(image.id) + ".png");
            while (fs::exists(path))
                path.replace_filename("_" + path.filename().string());
        }
        // Refused names get a path too, so that index `i` in the callback below means the same
        // picture in `paths` and in `images.items`.
        paths.push_back(std::move(path));
    }
    bool cancelled = false;
    // Decoded several at once, taken into the store in document order.
    trackList->imageBuffer.loadImgs(paths, [&](size_t i, int newId) {
        const std::string& name = images.items[i].name;
        // With an id that occurs twice, emplace keeps the first picture.
        documentImages.emplace(images.items[i].id, newId);
        // Drawn as the placeholder under its own name; the user learns which pictures are gone,
        // and which did not fit the memory for pictures.
        std::vector<std::string>& missing = trackList->imageBuffer.isOverBudget(newId) ? readNotes.picturesOverBudget
                                                                                       : readNotes.missingPictures;
        // A name is noted once, even when several entries share it.
        if (trackList->imageBuffer.isPlaceholder(newId) && std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
        addLoadProgress("Image: " + std::to_string(i + 1) + " of " + std::to_string(n) + "  "
                        + utils::replaceNonAscii(paths[i].filename(), '_'));
        // The cancel is looked at after each picture, and returning false asks loadImgs to stop.
        // The flag is kept outside the callback so that the function knows why the loading ended.
        cancelled = cancelRequested();
        return !cancelled;
    });
    // After a cancel a stored read error is not raised, so the stop the user asked for does not
    // turn into a failure.
    if (cancelled)
        return;
    rethrowIf(images.error);
}

// Used for an opened show and, from finishImport, for imported music. A JSON error ends here with
// a log entry, so bad music does not stop the rest of the load.
void ProjectTree::loadMusic(const MediaRecord& music, MediaOrigin origin)
{
    try {
        rethrowIf(music.error);
        if (music.filename.empty())
            return;
        // The name is joined to globTmpDir below, so anything that could lead out of that folder
        // is refused first.
        if (!isPlainFileName(music.filename)) {
            KS_LOG_E("Music file name is not a plain file name: " << music.filename);
            return;
        }
        fs::path path = globTmpDir / fs::u8path(music.filename);
        if (mediaPlayback)
            mediaPlayback->requestAudioLoad(path.string(), false, music.offset, music.muted, music.scale,
                                            music.volume, origin);
    } catch (const fw::JsonTree::Exception& e) {
        KS_LOG_E("Failed to load music., exception type: " << utils::demangle(typeid(e).name()) << ", what: "
                                                           << e.what());
    }
}

// Like loadMusic, it keeps a JSON error to itself. The name may be a full path, so the plain file
// name test does not apply; what is refused is a name holding "://", which is an address and not a
// file.
void ProjectTree::loadVideo(const MediaRecord& video)
{
    try {
        rethrowIf(video.error);
        if (video.filename.empty())
            return;
        if (video.filename.find("://") != std::string::npos) {
            KS_LOG_E("Video file is not a local file: " << video.filename);
            return;
        }
        if (mediaPlayback)
            mediaPlayback->requestVideoLoad(fs::u8path(video.filename).string(), false, video.offset, video.muted,
                                            true, video.scale, video.volume, MediaOrigin::OpenedShow);
    } catch (const fw::JsonTree::Exception& e) {
        KS_LOG_E("Failed to load video., exception type: " << utils::demangle(typeid(e).name()) << ", what: "
                                                           << e.what());
    }
}

void ProjectTree::loadFilters(const DocumentRecords& records)
{
    if (!records.hasFilters)
        return;
    KS_LOG_I("LOAD FILTERS");
    std::lock_guard guard(projectMutex);
    // The ids in a filter record are positions in this list, so all groups must have been loaded
    // by now.
    std::vector<TrackGroupRef> groups = trackList->getGroups(true);
    for (const FilterRecord& record : records.filters.items) {
        auto filter = std::make_shared<TrackFilter>(record.name);
        for (int id : record.ids) {
            // An id without a group is dropped and the filter stays: with 3 groups, the ids 0, 2
            // and 5 leave 0 and 2. `ids` and `groups` grow together, so equal positions belong to
            // the same group.
            if (id >= 0 && static_cast<size_t>(id) < groups.size()) {
                filter->ids.push_back(id);
                filter->groups.push_back(groups[static_cast<size_t>(id)]);
            }
        }
        // The view items are restored against filter->groups, which is why this follows the loop
        // that fills it.
        if (!record.params.empty())
            filter->viewOptions.restoreTrackViewItems(&filter->groups, record.params);
        trackList->addFilter(filter);
    }
    rethrowIf(records.filters.error);
}

void ProjectTree::loadSolution(const SolutionRecord& s)
{
    std::lock_guard guard(projectMutex);
    // The stored error is raised at the first field that is missing, so what was read before it
    // still takes effect: a bad "repeat" leaves showStartTime already set.
    if (!s.start)
        rethrowIf(s.error);
    showStartTime = *s.start;
    if (!s.repeat)
        rethrowIf(s.error);
    isRepeat = *s.repeat;
    // An absent value keeps the setting that is in force now; it does not go back to a fixed
    // default.
    realtimeDisplay = s.realtimePreview.value_or(realtimeDisplay);
    discreteColors = s.discreteColors.value_or(discreteColors);
    if (!s.end)
        rethrowIf(s.error);
    // The end only ever grows here: 60000 in the show and 45000 in the document leave 60000.
    showEndTime = std::max(showEndTime, *s.end);
    trackList->fixedTrackOrder = s.fixedTrackOrder;

    if (s.trackViewActive != globTrackView) {
        globTrackView = s.trackViewActive;
        postAction(67);
    }
    globTrackViewOption = s.trackViewOption;
    libraryContent = s.libraryContent.value_or(libraryContent);
    // The library's listener changes windows: it runs on the main thread.
    postCompletion([page = libraryContent] { onLibraryPageSelected.call(page); });

    const fw::JsonTree& solution = s.source;
    if (previewSettings) {
        PreviewSettings& p = *previewSettings;
        // The fallbacks here and below equal the initial values of PreviewValues. Change both
        // together, or a project without a value opens differently from a new one.
        p.previewMode = utils::safeGet(solution, "previewMode", 0);
        p.previewPoiRpm = speedOrDefault(solution, "previewPoiRpm", 140.0f);
        p.previewHoopRpm = speedOrDefault(solution, "previewHoopRpm", 90.0f);
        p.previewClubRpm = speedOrDefault(solution, "previewClubRpm", 85.0f);
        p.previewBuugengRpm = speedOrDefault(solution, "previewBuugengRpm", 40.0f);
        p.previewFanRpm = speedOrDefault(solution, "previewFanRpm", 125.0f);
        p.previewWandRpm = speedOrDefault(solution, "previewWandRpm", 60.0f);
        p.previewWheelRpm = speedOrDefault(solution, "previewWheelRpm", 50.0f);
        p.previewStaffRpm = speedOrDefault(solution, "previewStaffRpm", 120.0f);
        p.previewDragonRpm = speedOrDefault(solution, "previewDragonRpm", 180.0f);
        p.previewFlipBuugeng = utils::safeGet(solution, "previewFlipBuugeng", false);
        p.previewFlipClub = utils::safeGet(solution, "previewFlipClub", false);
        p.previewPlay = utils::safeGet(solution, "previewPlay", true);
        p.displayVideo = utils::safeGet(solution, "displayVideo", false);
    }
    // Both get the whole "solution" object, because solutionToJson writes their lists as its
    // direct children.
    ColorHistory::get()->load(solution);
    FavoriteColors::get()->load(solution);

    // Raised only now, so that an error late in the object does not cost the preview values and
    // colors set above.
    rethrowIf(s.error);
    if (s.customDevice && s.customDevice->type == 3)
        DeviceConfig::getCustomPreset() = *s.customDevice;
    if (s.hasLibrary) {
        fs::path library = fs::u8path(s.library);
        std::error_code ec;
        // The error code form of is_directory does not throw, so a library folder that is gone or
        // unreachable keeps the current one. The action is posted only when the folder really
        // changes.
        if (!library.empty() && fs::is_directory(library, ec) && library != libraryDir) {
            libraryDir = library;
            postAction(53);
        }
    }
}

void ProjectTree::loadMarkers(const RecordList<int>& markers)
{
    std::lock_guard guard(projectMutex);
    // The test runs against the growing list, so it also catches repeats inside the document:
    // 1000, 2000, 1000 adds two markers.
    for (int time : markers.items) {
        // One marker per time: an imported show's marker where the show has one already is that one.
        if (std::any_of(timeMarkers.begin(), timeMarkers.end(), [time](const Marker& m) { return m.time == time; }))
            continue;
        Marker marker;
        marker.time = time;
        marker.committedTime = marker.time;
        timeMarkers.push_back(marker);
    }
    rethrowIf(markers.error);
}

} // namespace ks
