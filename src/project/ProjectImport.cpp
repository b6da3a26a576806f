// Importing parts of another project archive into the open show: the preparation and the dialog
// on the main thread, the import thread, and the completion that `update` runs.
#include "project/ProjectTree.h"

#include "core/Actions.h"
#include "core/Constants.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/FitText.h"
#include "files/Filesystem.h"
#include "media/MediaPlayback.h"
#include "model/TrackFilter.h"
#include "model/TrackList.h"
#include "project/ArchiveCheck.h"
#include "project/ArchiveExtract.h"
#include "ui/ConfirmDialog.h"
#include "ui/FavoriteColors.h"
#include "ui/FilterDialog.h"
#include "ui/LoadDialog.h"
#include "utils/SafeGet.h"
#include "utils/Time.h"

#include "fw/Log.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <typeinfo>

namespace fs = std::filesystem;

namespace ks {
namespace {

// `name` in `folder`, or "stem-N.ext" when a file of that name is already there.
fs::path freeTarget(const fs::path& folder, const std::string& name)
{
    // An empty path means that safeEntryTarget refused the name; it is passed on, and the caller
    // skips the entry.
    fs::path target = safeEntryTarget(name, folder);
    if (target.empty())
        return {};
    const fs::path plain = fs::u8path(name).filename();
    // Each try starts again from the original name: with "song.mp3" and "song-1.mp3" taken, the
    // result is "song-2.mp3", not "song-1-1.mp3".
    for (int n = 1; fs::exists(target); ++n)
        target = folder / (plain.stem().string() + "-" + std::to_string(n) + plain.extension().string());
    return target;
}

std::string rowText(const std::string& text)
{
    return utils::fitText(text, true, 274.0f, 13.0f);
}

} // namespace

bool ProjectTree::importProject(const fs::path& path)
{
    // The path is captured by value, so the callback does not depend on the caller's argument
    // still being there when it runs.
    return checkArchive(path, false, [this, path](const std::shared_ptr<ArchiveCheck>& check) {
        prepareImport(path, *check);
    });
}

void ProjectTree::prepareImport(const fs::path& path, ArchiveCheck& check)
{
    // importSelection carries the import from step to step: it is filled here, marked by the
    // dialog's callback, read by the import thread and cleared by finishImport. Every way out of
    // this function before the dialog clears it as well.
    ImportSelection& sel = importSelection;
    // An archive that is not whole, or names entries outside its folder, gives nothing.
    if (!check.ok()) {
        sel.clear();
        ConfirmDialog::showAlert("Failed to import project.\n\n" + check.problem);
        return;
    }
    try {
        sel.clear();
        sel.createTmpDir();
        // The archive stays open in the selection because the import thread extracts from it
        // later.
        sel.zip.open(path.string());
        // The document and the records are moved out of `check`, which must not be used for them
        // after this.
        sel.document = std::move(check.document);
        sel.records = std::move(check.records);
        sel.formatVersion = utils::safeGet<int>(sel.document, "formatVersion", 0);
        KS_LOG_I("Format version: " << sel.formatVersion);
        showNewerVersionWarningDialog(sel.formatVersion);
        const fw::JsonTree& root = sel.document;
        if (sel.formatVersion < 5) {
            if (root.hasChild("tracks")) {
                int p = 0;
                for (const auto& track : root.getChild("tracks").getChildren()) {
                    // The first track starts a group even when it says it continues one.
                    if (utils::safeGet(track, "newGroup", true) || p == 0)
                        sel.addTrack(utils::safeGet<std::string>(track, "name", "Imported track"), p);
                    // `p` counts every track, not only those that start a group. With tracks A
                    // (new), B (continues) and C (new), the rows carry the indexes 0 and 2, and
                    // countImportItems looks them up by the same positions.
                    ++p;
                }
            }
        } else if (root.hasChild("trackGroups")) {
            int i = 0;
            for (const auto& group : root.getChild("trackGroups").getChildren()) {
                // The device is read only to supply a row name for a group that has none.
                DeviceConfig model(group.getChild("deviceConfig"));
                sel.addTrack(utils::safeGet<std::string>(group, "name", model.getCategoryName()), i++);
            }
        }
        if (root.hasChild("music") && root.getChild("music").hasChild("filename"))
            sel.audioFileName = root.getChild("music").getChild("filename").getValue<std::string>();
        sel.hasFilters = root.hasChild("filters") && root.getChild("filters").getNumChildren() > 0;
        sel.hasMarkers = root.hasChild("markers") && root.getChild("markers").getNumChildren() > 0;
        sel.hasFavoriteColors = root.hasChild("solution") && root.getChild("solution").hasChild("favoriteColors")
                                && root.getChild("solution").getChild("favoriteColors").getNumChildren() > 0;
    } catch (const std::exception& e) {
        KS_LOG_E("Failed import project., exception type: " << utils::demangle(typeid(e).name())
                                                            << ", what: " << e.what());
        sel.clear();
        return;
    }
    // With nothing to offer, the import ends without a dialog.
    if (sel.tracks.empty() && sel.audioFileName.empty() && !sel.hasMarkers && !sel.hasFilters
        && !sel.hasFavoriteColors) {
        sel.clear();
        return;
    }
    // The warning goes under the dialog, which the user answers first.
    presentNewerVersionWarnings();
    showImportDialog();
}

void ProjectTree::showImportDialog()
{
    // The rows are added in a fixed order: audio, markers, views, favorite colors, then tracks. An
    // option the archive lacks gets no row. The callback below tells the answers apart by position
    // alone, so a new row must be added in both places at the same spot.
    const ImportSelection& sel = importSelection;
    const bool options = !sel.audioFileName.empty() || sel.hasMarkers || sel.hasFilters || sel.hasFavoriteColors;
    FilterDialog::Format format;
    format.title = "Import Project";
    format.label = options ? "Import options & tracks:" : "Import tracks:";
    format.confirmText = "Import";
    auto dialog = std::make_shared<FilterDialog>(format);
    int optionCount = 0;
    if (!sel.audioFileName.empty()) {
        dialog->addItem(rowText("Audio: " + sel.audioFileName), false);
        ++optionCount;
    }
    if (sel.hasMarkers) {
        dialog->addItem("Markers", false);
        ++optionCount;
    }
    if (sel.hasFilters) {
        dialog->addItem("Views", false);
        ++optionCount;
    }
    if (sel.hasFavoriteColors) {
        dialog->addItem("Favorite colors", false);
        ++optionCount;
    }
    dialog->optionCount = optionCount;
    if (optionCount > 0)
        dialog->listContent->addSpace(10.0f);
    for (const auto& track : sel.tracks)
        dialog->addItem(rowText(track.name), true);
    dialog->addResultCallback([this](FilterResult result) {
        ImportSelection& s = importSelection;
        const auto& t = result.checked;
        size_t c = 0;
        // Hands out the answers one by one. Without audio but with markers and two tracks,
        // checked[0] is for the markers and checked[1] and checked[2] are for the tracks. If there
        // are too few answers, the remaining fields keep their values.
        auto take = [&t, &c](bool& field) {
            if (c < t.size())
                field = t[c];
            ++c;
        };
        if (!s.audioFileName.empty())
            take(s.importAudio);
        if (s.hasMarkers)
            take(s.importMarkers);
        if (s.hasFilters)
            take(s.importFilters);
        if (s.hasFavoriteColors)
            take(s.importFavoriteColors);
        for (auto& track : s.tracks)
            take(track.selected);
        importAfterSelection();
    });
    dialog->show();
}

void ProjectTree::importAfterSelection()
{
    // Tested here because a load may have started, or work may have been put off until the saves
    // end, while the dialog was open.
    if (loadRunning) {
        pushStatusMessage("Wait until the project is loaded", true);
        return;
    }
    if (afterSaves) {
        pushStatusMessage(waitForSavesText, true);
        return;
    }
    // The show as it is now is the step a cancel comes back to.
    options.beforeImport();
    loadRunning = true;
    opening = false;
    closeFinishedDialog();
    resetLoadControl();
    {
        // The state is set before the dialog gets loadControl and before the thread starts, so
        // neither sees the state of an earlier load.
        std::lock_guard lock(loadControl->mutex);
        loadControl->state = 3;
    }
    if (loadDialog)
        loadDialog->close();
    loadDialog = std::make_shared<LoadDialog>(loadControl, LoadDialog::Format{"Importing project"});
    loadDialog->show();
    importFailed = false;
    readNotes = {};
    importRunning = true;
    // Counted before the thread exists, so that there is no moment in which it runs uncounted. The
    // thread takes the count back itself when it ends.
    ++workersRunning;
    try {
        std::thread([this] { tImportAfterSelection(); }).detach();
    } catch (const std::exception& e) {
        KS_LOG_E("Failed import project., exception type: " << utils::demangle(typeid(e).name())
                                                            << ", what: " << e.what());
        // Creating a thread can throw. No thread will then undo the flags and the count, so it is
        // done here, and state 6 ends the load as a finished thread would.
        importFailed = true;
        importRunning = false;
        --workersRunning;
        std::lock_guard lock(loadControl->mutex);
        loadControl->state = 6;
    }
}

void ProjectTree::tImportAfterSelection()
{
    // The destructor lowers the count on every way out, early returns included. Being declared
    // first it is destroyed last, so the count drops only after the final state is set and its
    // lock released.
    struct Running {
        std::atomic<int>& count;
        ~Running() { --count; }
    } running{workersRunning};
    ImportSelection& sel = importSelection;
    const DocumentRecords& records = sel.records;
    try {
        // Waits until no save is being built, so that the show does not change while one is
        // copying it.
        while (buildingSaves > 0) {
            KS_LOG_I("Wait 100ms before import project - save in progress");
            utils::sleepMs(100);
        }
        if (!sel.audioFileName.empty())
            KS_LOG_I("Audio " << sel.importAudio);
        if (sel.hasMarkers)
            KS_LOG_I("Markers " << sel.importMarkers);
        if (sel.hasFilters)
            KS_LOG_I("Filters " << sel.importFilters);
        if (sel.hasFavoriteColors)
            KS_LOG_I("Colors " << sel.importFavoriteColors);

        // The name under which the music was really stored; it stays empty when there is none, it
        // was not chosen or it could not be extracted.
        std::string musicName;
        for (const std::string& name : sel.zip.files()) {
            fs::path target;
            // The project document was already read during the archive check and is held in the
            // selection.
            if (name == projectFileName) {
                KS_LOG_I("Import Skip: " << name);
                continue;
            }
            if (!sel.audioFileName.empty() && name == sel.audioFileName) {
                if (!sel.importAudio) {
                    KS_LOG_I("Import Skip: " << name);
                    continue;
                }
                // The run's own files in that folder are kept: the music takes a free name.
                target = freeTarget(globTmpDir, name);
                if (!target.empty())
                    musicName = target.filename().string();
            } else {
                // Everything else goes to the import's own folder under its path in the archive,
                // which is where loadImages expects the "images" folder.
                target = safeEntryTarget(name, sel.tmpDir);
            }
            if (target.empty()) {
                KS_LOG_W("Import Skip: " << utils::replaceNonAscii(name, '?'));
                continue;
            }
            KS_LOG_I("Import Extracting: " << name);
            // A failed entry does not end the import. For the music the name is cleared, so that
            // no load is requested for it.
            if (!extractEntry(sel.zip, name, target) && target.filename().string() == musicName)
                musicName.clear();
        }
        // The record still names the file as the archive does, so a copy gets the stored name, for
        // instance "song-1.mp3" instead of "song.mp3". The loading itself is left to finishImport.
        if (sel.importAudio && records.music && !musicName.empty()) {
            sel.music = *records.music;
            sel.music->filename = musicName;
        }
        if (takeCancel())
            return;
        countImportItems();
        {
            std::lock_guard guard(projectMutex);
            trackList->setActiveFilter(nullptr);
        }
        loadImages(records.images, sel.tmpDir);
        if (takeCancel())
            return;
        {
            std::lock_guard guard(projectMutex);
            // Must be taken before the import adds its first group: importFilters uses it as the
            // offset of the new groups, and finishImport as the first one to select.
            sel.groupCountBefore = static_cast<int>(trackList->countGroups(true));
        }
        if (sel.formatVersion < 5)
            loadTracks(records.olderTracks, false, sel.formatVersion);
        else
            loadTrackGroups(records.groups, false, sel.formatVersion);
        if (takeCancel())
            return;
        if (sel.importFilters)
            importFilters();
        // The end of the play range is required, and its absence fails the import. An error
        // elsewhere in the "solution" object is not raised here, since the end is all that is used
        // from the record at this point.
        if (!records.solution.end)
            rethrowIf(records.solution.error);
        if (!records.solution.end)
            throw std::runtime_error("the document has no play range end");
        {
            std::lock_guard guard(projectMutex);
            showEndTime = std::max(showEndTime, *records.solution.end);
        }
        if (sel.importMarkers)
            loadMarkers(records.markers);
        // Set last, so the colors are taken over only when all steps before succeeded.
        // finishImport does the loading.
        sel.favoriteColorsRead = sel.importFavoriteColors;
    } catch (const std::exception& e) {
        KS_LOG_E("Failed import project., exception type: " << utils::demangle(typeid(e).name())
                                                            << ", what: " << e.what());
        // What was added up to here stays in the show; finishImport reads the flag and tells the
        // user.
        importFailed = true;
    } catch (...) {
        KS_LOG_E("Failed import project., exception type: unknown");
        importFailed = true;
    }
    if (options.beforeImportEnd)
        options.beforeImportEnd();
    std::lock_guard lock(loadControl->mutex);
    // A cancel that came after the last check still ends as a cancel. State 6 covers success and
    // failure alike; importFailed tells them apart.
    if (loadControl->state == 4)
        loadControl->state = 5;
    else
        loadControl->state = 6;
}

void ProjectTree::countImportItems()
{
    const ImportSelection& sel = importSelection;
    const DocumentRecords& records = sel.records;
    // All pictures count, whatever was selected, because loadImages loads them all.
    size_t total = records.images.items.size();
    if (sel.formatVersion < 5) {
        bool chosen = false;
        for (size_t p = 0; p < records.olderTracks.items.size(); ++p) {
            const OlderTrackRecord& track = records.olderTracks.items[p];
            // Only a track that starts a group has a row of its own; those that continue it
            // inherit its choice. If track 0 is selected, track 1 continues it and track 2 starts
            // an unselected group, the elements of 0 and 1 count.
            if (track.newGroup || p == 0)
                chosen = sel.isSelected(static_cast<int>(p));
            if (chosen)
                total += track.track.elements.size();
        }
    } else {
        for (size_t i = 0; i < records.groups.items.size(); ++i)
            if (sel.isSelected(static_cast<int>(i)))
                for (const TrackRecord& track : records.groups.items[i].tracks)
                    total += track.elements.size();
    }
    std::lock_guard lock(loadControl->mutex);
    // Clamped to the largest int before the cast, which could otherwise give a negative total.
    loadControl->total = static_cast<int>(std::min<size_t>(total, 0x7fffffff));
}

void ProjectTree::importFilters()
{
    const ImportSelection& sel = importSelection;
    if (!sel.records.hasFilters)
        return;
    // Maps a group's position in the document to its position in the show. With 4 groups before
    // the import and rows 0 and 2 selected out of three, 0 becomes 4 and 2 becomes 5, and id 1 has
    // no entry. This relies on the selected groups having been appended in row order.
    std::map<int, int> positions;
    int k = 0;
    for (const auto& track : sel.tracks)
        if (track.selected)
            positions[track.index] = sel.groupCountBefore + k++;
    std::lock_guard guard(projectMutex);
    std::vector<TrackGroupRef> groups = trackList->getGroups(true);
    for (const FilterRecord& record : sel.records.filters.items) {
        auto filter = std::make_shared<TrackFilter>(record.name);
        for (int id : record.ids) {
            auto it = positions.find(id);
            if (it != positions.end() && it->second >= 0 && static_cast<size_t>(it->second) < groups.size()) {
                filter->ids.push_back(it->second);
                filter->groups.push_back(groups[static_cast<size_t>(it->second)]);
            }
        }
        // A filter whose groups were all left out of the import is not added.
        if (!filter->groups.empty())
            trackList->addFilter(filter);
    }
    rethrowIf(sel.records.filters.error);
}

void ProjectTree::finishImport()
{
    endLoad(true);
    importRunning = false;
    // The groups after those the show had: a skipped group must not select one of the show's.
    std::vector<TrackGroupRef> groups = trackList->getGroups(true);
    // With 4 groups before and 6 now, groups 4 and 5 are selected.
    for (size_t i = static_cast<size_t>(std::max(importSelection.groupCountBefore, 0)); i < groups.size(); ++i)
        groups[i]->selectAllElements();
    // The import's music is served now, so that the import's one step holds it.
    if (importSelection.music) {
        // The record holds the name the file got in globTmpDir, where loadMusic looks for it. Its
        // origin is an edit, not an opened show.
        loadMusic(*importSelection.music, MediaOrigin::Edit);
        if (mediaPlayback)
            mediaPlayback->serveLoadRequests();
    }
    if (importSelection.favoriteColorsRead)
        FavoriteColors::get()->load(importSelection.records.solution.source);
    // Cleared only after the music, the group count and the color source were taken from it above.
    importSelection.clear();
    // The view is fitted to a little more than the show: an end of 50000 gives 60000.
    if (showEndTime > 0)
        fitTimelineZoom(showEndTime + 10000);
    trackList->removeEmptyFilters();
    // What the import added is one step, whatever follows it.
    options.importEnded();
    // exchange reads and resets the flag in one step, so a failure is reported once.
    if (importFailed.exchange(false))
        ConfirmDialog::showAlert("Failed to import project.\n\nWhat could be read was added.");
    tellReadNotes();
}

} // namespace ks
