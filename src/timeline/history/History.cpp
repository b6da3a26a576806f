#include "timeline/history/History.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"

#include "fw/Log.h"

#include <algorithm>
#include <utility>

namespace ks {

History::History() : steps(maxSteps), self(std::make_shared<History*>(this))
{
    onStoreHistoryStep.add([weak = std::weak_ptr<History*>(self)] {
        if (auto alive = weak.lock()) {
            History& history = **alive;
            history.storeRequested = true;
            history.store();
        }
    });
}

void History::setup(std::shared_ptr<TrackList> list, std::shared_ptr<MediaPlayback> media)
{
    KS_LOG_I("history setup ");
    trackList = std::move(list);
    mediaPlayback = std::move(media);
    capture(steps[static_cast<size_t>(currentStep)]);
}

void History::update()
{
    if (!trackList)
        return;
    if (takeAction(action::ShowChanged))
        requestStoreIfChanged();
    takeMediaChanges();
    store();
    undo();
    redo();
}

void History::takeMediaChanges()
{
    // A gesture's or a read's show is not whole: the changes wait. What a read brought is its
    // show's, taken by its first step or by the undo of a cancelled read.
    if (!mediaPlayback || held())
        return;
    const MediaFileChanges changes = mediaPlayback->takeFileChanges();
    if (!changes.any() || resetBaseCurrent)
        return;
    HistoryStep& current = steps[static_cast<size_t>(currentStep)];
    if (changes.music || changes.video) {
        const bool differ = current.musicFile != mediaPlayback->musicFile() ||
                            current.videoFile != mediaPlayback->videoFile();
        if (differ && changes.edit) {
            storeRequested = true;
            store();
            return;
        }
        if (differ) {
            // An opened show's own files, read after its first step was taken: that step holds them.
            current.musicFile = mediaPlayback->musicFile();
            current.videoFile = mediaPlayback->videoFile();
        }
    }
    // The end that a file just read moved out belongs to the step that loaded the file, while that
    // step is the show on screen; otherwise the change check makes it a step of its own.
    if (changes.showEndStretched && mediaStepSerial != 0 && current.serial == mediaStepSerial) {
        takeChanges();
        showChangePending = false;
        const bool musicChange = current.musicChange;
        const bool videoChange = current.videoChange;
        capture(current);
        current.musicChange = musicChange;
        current.videoChange = videoChange;
        current.serial |= 1;
        mediaStepSerial = current.serial;
        projectSaved.exchange(false);
        composeWindowTitle();
        ++changedSteps;
        ++changedStepsSinceReset;
        ++changesStored;
    }
}

bool History::held() const
{
    return (gestureEngaged && gestureEngaged()) || (showLoading && showLoading());
}

void History::requestStoreIfChanged()
{
    // A show being read is no edit: what the read changed is taken by its end.
    if (!trackList || (showLoading && showLoading()))
        return;
    // The check runs also while a step is already requested: a change it left unconsumed would
    // come back later as a step of its own, in front of an undo.
    if (takeChanges())
        storeRequested = true;
}

bool History::takeChanges()
{
    const bool any = trackList->checkForChanges();
    showChangePending = showChangePending || trackList->wasShowChanged();
    return any;
}

void History::store()
{
    if (!storeRequested || !trackList)
        return;
    if (held())
        return;

    // The step consumes every change it captures.
    takeChanges();
    const size_t left = static_cast<size_t>(currentStep);
    // The base step of a reset holds the show from before a new or opened project; it never
    // matches this project's file, and what the change check cannot see is not compared with it.
    const bool leavingResetBase = std::exchange(resetBaseCurrent, false);
    if (projectSaved && !leavingResetBase)
        steps[left].saveTime = lastSaveTime;

    undoCount = std::min(undoCount + 1, maxSteps - 1);
    redoCount = 0;
    currentStep = (currentStep + 1) % maxSteps;
    HistoryStep& step = steps[static_cast<size_t>(currentStep)];
    capture(step);

    // A selection alone is no change of the project.
    step.musicChange = !leavingResetBase && step.musicFile != steps[left].musicFile;
    step.videoChange = !leavingResetBase && step.videoFile != steps[left].videoFile;
    const bool filesChanged = step.musicChange || step.videoChange;
    const bool changed = std::exchange(showChangePending, false) || filesChanged ||
                         (!leavingResetBase && layoutChanged(step, steps[left]));
    if (changed) {
        projectSaved.exchange(false);
        step.serial |= 1;
    }
    if (filesChanged)
        mediaStepSerial = step.serial;
    composeWindowTitle();
    if (changed) {
        ++changedSteps;
        ++changedStepsSinceReset;
        ++changesStored;
    }
    storeRequested = false;
}

void History::undo()
{
    if (!undoRequested)
        return;
    // A gesture's elements are out of their tracks, a read's show is half built; rebuilding the
    // show under either would lose them.
    if (held())
        return;
    undoRequested = false;
    if (undoCount <= 0) {
        // Nothing stored since a reset: its base is the show from before a read that was
        // cancelled, and the only way back to it.
        if (resetBaseCurrent) {
            KS_LOG_I("Undo to the show from before the reset");
            tellFilesKept(restore(), true);
            return;
        }
        KS_LOG_I("Undo: nothing to undo");
        return;
    }
    --undoCount;
    redoCount = std::min(redoCount + 1, maxSteps - 1);
    // A step that changed the music or the video is undone without taking that back: said, as
    // when the step undone to had other files.
    const HistoryStep& left = steps[static_cast<size_t>(currentStep)];
    KeptFiles told{left.musicChange, left.videoChange};
    currentStep = currentStep == 0 ? maxSteps - 1 : currentStep - 1;
    KS_LOG_I("Undo, " << undoCount << " more to undo");
    const KeptFiles kept = restore();
    told.music = told.music || kept.music;
    told.video = told.video || kept.video;
    tellFilesKept(told, true);
}

void History::redo()
{
    if (!redoRequested)
        return;
    if (held())
        return;
    redoRequested = false;
    if (redoCount <= 0) {
        KS_LOG_I("Redo: nothing to redo");
        return;
    }
    --redoCount;
    undoCount = std::min(undoCount + 1, maxSteps - 1);
    currentStep = (currentStep + 1) % maxSteps;
    KS_LOG_I("Redo, " << redoCount << " more to redo");
    tellFilesKept(restore(), false);
}

void History::tellFilesKept(KeptFiles kept, bool undone)
{
    if (!kept.music && !kept.video)
        return;
    const char* text = kept.music && kept.video ? (undone ? mediaNotUndone : mediaNotRedone)
                       : kept.music             ? (undone ? musicNotUndone : musicNotRedone)
                                                : (undone ? videoNotUndone : videoNotRedone);
    KS_LOG_I(text);
    pushStatusMessage(text, false);
}

void History::clearRing()
{
    for (auto& step : steps)
        step = HistoryStep();
    currentStep = 0;
    undoCount = 0;
    redoCount = 0;
    changedSteps = 0;
    changedStepsSinceReset = 0;
    undoRequested = false;
    redoRequested = false;
    mediaStepSerial = 0;
}

void History::reset()
{
    clearRing();
    resetBaseCurrent = true;
    if (trackList)
        capture(steps[0]);
}

void History::startFromShow()
{
    clearRing();
    resetBaseCurrent = false;
    if (!trackList)
        return;
    // What made the show is in the first step: no step of its own follows for it, its files
    // included.
    trackList->checkForChanges();
    showChangePending = false;
    storeRequested = false;
    if (mediaPlayback)
        mediaPlayback->takeFileChanges();
    capture(steps[0]);
    if (callbackStarted)
        callbackStarted();
}

void History::storePending()
{
    takeMediaChanges();
    requestStoreIfChanged();
    store();
}

void History::revertToCurrent()
{
    if (!trackList)
        return;
    const bool saved = projectSaved;
    KS_LOG_I("Back to the show of the current step");
    restore();
    // Nothing was stored since: the show is as saved as it was, or as a save of this step made it.
    if (saved && !projectSaved) {
        projectSaved.exchange(true);
        composeWindowTitle();
    }
}

void History::keptInFile(std::uint64_t mark)
{
    const std::uint64_t since = changesStored - std::min(mark, changesStored);
    if (changedSteps > 0 && since < static_cast<std::uint64_t>(changedSteps))
        changedSteps = static_cast<int>(since);
}

std::uint64_t History::savePoint()
{
    if (!trackList)
        return 0;
    storePending();
    if (held() || storeRequested || showChangePending || trackList->isShowChangePending())
        return 0;
    return steps[static_cast<size_t>(currentStep)].serial;
}

bool History::saveReached(std::uint64_t point, double saveTime)
{
    if (point == 0 || !trackList)
        return false;
    const auto slot = std::find_if(steps.begin(), steps.end(), [point](const HistoryStep& s) { return s.serial == point; });
    if (slot == steps.end())
        return false;
    // From the saved step on, the steps that changed nothing (a selection) hold what the file
    // holds too: each keeps the save, and when the walk reaches the show on screen it is saved.
    size_t i = static_cast<size_t>(slot - steps.begin());
    for (int walked = 0; walked < maxSteps; ++walked) {
        steps[i].saveTime = saveTime;
        if (i == static_cast<size_t>(currentStep))
            return !held() && !showChangePending && !trackList->isShowChangePending();
        const size_t next = (i + 1) % static_cast<size_t>(maxSteps);
        // A later capture has a larger serial; an older one is a slot the ring has not reached again.
        if ((steps[next].serial >> 1) <= (steps[i].serial >> 1) || (steps[next].serial & 1) != 0)
            return false;
        i = next;
    }
    return false;
}

void History::capture(HistoryStep& step)
{
    // The lowest bit of a serial tells whether the step changed the show (set by store).
    step.serial = nextSerial++ << 1;
    step.saveTime = -1.0;
    step.showStartTime = showStartTime;
    step.showEndTime = showEndTime;
    step.currentTime = currentTime;
    step.images = trackList->imageBuffer.getRecords();
    step.markers = timeMarkers;

    const auto& groups = trackList->getGroups(true);
    step.groups.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        HistoryGroup& record = step.groups[g];
        record.name = group->getName();
        record.deviceConfig = group->getDeviceConfig();
        record.selected = group->isSelected();
        record.active = group->isActive();
        const auto& tracks = group->getTracks();
        record.tracks.resize(tracks.size());
        for (size_t t = 0; t < tracks.size(); ++t) {
            record.tracks[t].selected = tracks[t]->isSelected();
            record.tracks[t].elements = tracks[t]->getClonedElements();
        }
    }

    const auto& filters = trackList->getFilters();
    const auto active = trackList->getActiveFilter();
    step.activeFilter = -1;
    step.filters.resize(filters.size());
    for (size_t i = 0; i < filters.size(); ++i) {
        step.filters[i].name = filters[i]->name;
        step.filters[i].groupIds = filters[i]->ids;
        step.filters[i].uiParams = filters[i]->viewOptions.getUiParams();
        if (filters[i] == active)
            step.activeFilter = static_cast<int>(i);
    }
    step.uiParams = trackList->getTrackViewOptions(true).getUiParams();
    step.audioOffset = mediaPlayback ? mediaPlayback->getAudioPlayer().offset : 0;
    step.videoOffset = mediaPlayback ? mediaPlayback->getVideoPlayer().offset : 0;
    step.musicFile = mediaPlayback ? mediaPlayback->musicFile() : std::filesystem::path();
    step.videoFile = mediaPlayback ? mediaPlayback->videoFile() : std::filesystem::path();
    step.musicChange = false;
    step.videoChange = false;
}

bool History::layoutChanged(const HistoryStep& step, const HistoryStep& before) const
{
    if (step.uiParams != before.uiParams || step.filters.size() != before.filters.size())
        return true;
    for (size_t i = 0; i < step.filters.size(); ++i)
        if (step.filters[i].uiParams != before.filters[i].uiParams)
            return true;
    return false;
}

History::KeptFiles History::restore()
{
    HistoryStep& step = steps[static_cast<size_t>(currentStep)];
    KeptFiles kept;
    if (mediaPlayback) {
        kept.music = step.musicFile != mediaPlayback->musicFile();
        kept.video = step.videoFile != mediaPlayback->videoFile();
    }
    // The file holds the step's music and video, not those that stay.
    projectSaved.exchange(lastSaveTime == step.saveTime && !kept.music && !kept.video);
    composeWindowTitle();

    trackList->resetAllTextures();
    trackList->clear();
    // The slot's clones are cloned again, so the slot stays good for later restores.
    for (const auto& record : step.groups) {
        auto group = trackList->addGroup();
        group->setDeviceConfig(record.deviceConfig);
        const auto& tracks = group->getTracks();
        for (size_t t = 0; t < record.tracks.size() && t < tracks.size(); ++t) {
            tracks[t]->cloneElementsFrom(record.tracks[t].elements);
            if (record.tracks[t].selected)
                tracks[t]->setSelected();
            tracks[t]->refreshNeighbors();
        }
        group->setName(record.name);
        group->setSelectedFlag(record.selected);
        group->setActive(record.active);
    }
    trackList->restoreTrackViewItems(step.uiParams);

    const auto& main = trackList->getGroups(true);
    for (size_t i = 0; i < step.filters.size(); ++i) {
        const auto& record = step.filters[i];
        auto filter = trackList->addFilter(std::make_shared<TrackFilter>(record.name));
        for (int id : record.groupIds) {
            if (id < 0 || static_cast<size_t>(id) >= main.size())
                continue;
            filter->ids.push_back(id);
            filter->groups.push_back(main[static_cast<size_t>(id)]);
        }
        filter->viewOptions.restoreTrackViewItems(&filter->groups, record.uiParams);
        if (static_cast<int>(i) == step.activeFilter)
            trackList->setActiveFilter(filter);
    }

    if (mediaPlayback) {
        // The players move their sound to the new offset in their next update.
        mediaPlayback->getAudioPlayer().offset = step.audioOffset;
        mediaPlayback->getVideoPlayer().offset = step.videoOffset;
    }
    showStartTime = step.showStartTime;
    showEndTime = step.showEndTime;
    // The end stays where the files that stay moved it when they were read.
    if (kept.music)
        showEndTime = std::max(showEndTime, mediaPlayback->getAudioPlayer().getDuration());
    if (kept.video)
        showEndTime = std::max(showEndTime, mediaPlayback->getVideoPlayer().getDuration());
    if (kept.music || kept.video) {
        // The step is the show on screen from now on, which no save of it had.
        step.showEndTime = showEndTime;
        step.musicFile = mediaPlayback->musicFile();
        step.videoFile = mediaPlayback->videoFile();
        step.saveTime = -1.0;
    }
    currentTime = step.currentTime;
    trackList->imageBuffer.setRecords(step.images);
    timeMarkers = step.markers;

    trackList->notifyElementsChanged();
    trackList->layoutGroups();
    // The restored show is the change check's new baseline: restoring is no change of its own.
    trackList->checkForChanges();
    showChangePending = false;
    // Restoring a reset's base ends the reset: the show from before is the ring's again.
    resetBaseCurrent = false;
    onTrackListChanged.call();
    if (callbackRestored)
        callbackRestored();
    return kept;
}

} // namespace ks
