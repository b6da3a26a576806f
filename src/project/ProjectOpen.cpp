// Opening a project archive: the start on the main thread, the open thread and the completions
// that `update` runs.
#include "project/ProjectTree.h"

#include "core/Actions.h"
#include "core/Constants.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "files/Filesystem.h"
#include "files/PathUtils.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "project/ArchiveCheck.h"
#include "project/ArchiveExtract.h"
#include "ui/ConfirmDialog.h"
#include "ui/LoadDialog.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"
#include "utils/Time.h"

#include "fw/Dialogs.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"

#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace fs = std::filesystem;

namespace ks {

// Clears the fields in one step under the mutex, so a reader that takes it cannot see numbers of
// the last load beside those of the next. The states set in these methods are 0 for idle, 1
// started, 2 items counted or saves awaited, 4 cancel asked for, 5 cancel taken and 7 finished.
void ProjectTree::resetLoadControl()
{
    std::lock_guard lock(loadControl->mutex);
    loadControl->state = 0;
    loadControl->total = 0;
    loadControl->done = 0;
    loadControl->dots = 0;
    loadControl->frames = 0;
    loadControl->text.clear();
}

// Tests for 4 and writes 5 under one lock, so a request is taken once. The open thread returns
// when this is true, which leaves the state at 5 instead of 7.
bool ProjectTree::takeCancel()
{
    std::lock_guard lock(loadControl->mutex);
    if (loadControl->state != 4)
        return false;
    loadControl->state = 5;
    return true;
}

// Claims the one load slot and puts up the dialog. After false nothing was started and the caller
// must start no worker; after true, endLoad has to run at some point to free the slot.
bool ProjectTree::startLoad(const fs::path& path, const std::string& title)
{
    // Tested before loadRunning is claimed: a refusal after the exchange would leave the flag set
    // with no load to clear it.
    if (afterSaves) {
        KS_LOG_W("Refused, the running saves are awaited: " << path.string());
        pushStatusMessage(waitForSavesText, true);
        return false;
    }
    if (loadRunning.exchange(true)) {
        KS_LOG_W("Refused, a project is loading: " << path.string());
        pushStatusMessage("Wait until the project is loaded", true);
        return false;
    }
    opening = title == openingTitle;
    // The finished dialog of the previous load still shares loadControl, so it closes before the
    // counters go back to 0.
    closeFinishedDialog();
    resetLoadControl();
    if (loadDialog)
        loadDialog->close();
    loadDialog = std::make_shared<LoadDialog>(loadControl, LoadDialog::Format{title});
    loadDialog->show();
    std::lock_guard lock(loadControl->mutex);
    loadControl->state = 1;
    return true;
}

// Reads the document on a worker without touching the show, then hands the result to `then`
// through finishCheck. True means the check was started, not that the archive is good: a read that
// throws still yields a check, with its problem filled in.
bool ProjectTree::checkArchive(const fs::path& path, bool needShow, CheckDone then)
{
    if (!startLoad(path, needShow ? openingTitle : "Importing project"))
        return false;
    // Captures copies, since the detached thread outlives this call.
    auto read = [path, needShow, hook = options.beforeDocumentRead] {
        try {
            if (hook)
                hook(path);
            return std::make_shared<ArchiveCheck>(checkProjectArchive(path, needShow));
        } catch (const std::exception& e) {
            // Memory for the document, most likely: the open show stays.
            KS_LOG_E("Project archive refused: " << path.string() << ", exception type: "
                                                 << utils::demangle(typeid(e).name()) << ", what: " << e.what());
            auto check = std::make_shared<ArchiveCheck>();
            check->problem = "\"" + utils::replaceNonAscii(path.filename(), '?') + "\" cannot be read: " + e.what();
            return check;
        }
    };
    // Counted before the thread exists, so stopOpenWorker cannot see 0 while one is starting. If
    // the thread cannot be created, its Running guard never lives and the catch has to take the
    // count back.
    ++workersRunning;
    try {
        std::thread([this, read, then] {
            struct Running {
                std::atomic<int>& count;
                ~Running() { --count; }
            } running{workersRunning};
            std::shared_ptr<ArchiveCheck> check = read();
            postCompletion([this, check, then] { finishCheck(check, then); });
        }).detach();
    } catch (const std::exception& e) {
        --workersRunning;
        KS_LOG_W("Reading the archive on this thread: " << e.what());
        // The thread was given copies of `read` and `then`, so both are still usable here. The
        // check then ends before this method returns.
        finishCheck(read(), then);
    }
    return true;
}

void ProjectTree::finishCheck(const std::shared_ptr<ArchiveCheck>& check, const CheckDone& then)
{
    // Has to be asked first: endLoad resets the state to 0 and the request would be lost.
    const bool cancelled = cancelRequested();
    endLoad(false);
    if (cancelled) {
        KS_LOG_I("Cancelled while the project document was read");
        return;
    }
    then(check);
}

bool ProjectTree::openProject(const fs::path& path, OpenDone onDone, std::shared_ptr<const ArchiveCheck> checked)
{
    if (!startLoad(path, openingTitle))
        return false;
    openDone = std::move(onDone);
    // Taken before `checked` is moved into the thread below. When the check already found where
    // reading stops, finishOpen leaves out its failure alert.
    failureForetold = checked && !checked->readStop.empty();
    openFailed = false;
    // The worker adds to the notes and the failure text, so both are cleared before it starts.
    readNotes = {};
    readFailure.clear();
    ++workersRunning;
    try {
        std::thread([this, path, checked = std::move(checked)] { tOpenProject(path, checked); }).detach();
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to load project., exception type: " << utils::demangle(typeid(e).name())
                                                            << ", what: " << e.what());
        openFailed = true;
        --workersRunning;
        std::lock_guard lock(loadControl->mutex);
        // Without a thread the open still ends as a failed one: state 7 with openFailed set, and
        // the method returns true because the load slot stays claimed until the load is ended.
        loadControl->state = 7;
    }
    return true;
}

void ProjectTree::tOpenProject(const fs::path& path, std::shared_ptr<const ArchiveCheck> checked)
{
    // Declared first, so destroyed last: the count drops after the final lock on loadControl is
    // released, also on the early returns.
    struct Running {
        std::atomic<int>& count;
        ~Running() { --count; }
    } running{workersRunning};
    try {
        while (buildingSaves > 0) {
            KS_LOG_I("Wait 100ms before open project - save in progress");
            utils::sleepMs(100);
        }
        KS_LOG_I("Open project: " << path.string());
        // A document left from an earlier project must not stand in for a missing one.
        std::error_code ec;
        fs::remove(globTmpDir / projectFileName, ec);
        extractArchive(path, globTmpDir, options.beforeExtract);
        KS_LOG_I("Extracting done");
        utils::logDirList(globTmpDir);
        utils::logDirList(globTmpDir / "images");

        // A checked archive's document was read before the show was given up; otherwise the
        // one just unpacked is read.
        fw::JsonTree parsed;
        // Both locals live outside the branch because `root` and `records` refer to them, or to
        // the checked archive, until the try block ends.
        DocumentRecords parsedRecords;
        if (!checked) {
            std::string text;
            std::string error;
            if (fw::readRegularFile(globTmpDir / projectFileName, text, error, maxDocumentBytes)
                == fw::ReadOutcome::TooLarge)
                throw std::runtime_error("the project document is too large");
            parsed = fw::JsonTree::parse(text);
            parsedRecords = readDocumentRecords(parsed);
        }
        const fw::JsonTree& root = checked ? checked->document : parsed;
        const DocumentRecords& records = checked ? checked->records : parsedRecords;
        if (takeCancel())
            return;
        const int formatVersion = records.formatVersion;
        showNewerVersionWarningDialog(formatVersion);
        if (records.music)
            loadMusic(*records.music, MediaOrigin::OpenedShow);
        if (records.video)
            loadVideo(*records.video);
        countProjectItems(records);
        {
            std::lock_guard lock(loadControl->mutex);
            // A cancel may arrive between the last takeCancel and this lock. Writing 2 over the 4
            // would lose it.
            if (loadControl->state != 4)
                loadControl->state = 2;
        }
        if (takeCancel())
            return;
        {
            std::lock_guard guard(projectMutex);
            trackList->setActiveFilter(nullptr);
        }
        loadImages(records.images, globTmpDir);
        if (takeCancel())
            return;
        KS_LOG_I("Format version: " << formatVersion);
        // Version 5 and later store groups holding their tracks; version 4 and earlier store a
        // flat track list, which loadTracks gathers into groups.
        if (formatVersion > 4) {
            loadTrackGroups(records.groups, true, formatVersion);
            std::lock_guard guard(projectMutex);
            trackList->loadTrackViewItems(root);
        } else {
            loadTracks(records.olderTracks, true, formatVersion);
        }
        if (takeCancel())
            return;
        loadFilters(records);
        loadSolution(records.solution);
        loadMarkers(records.markers);
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to load project., exception type: " << utils::demangle(typeid(e).name())
                                                            << ", what: " << e.what());
        // Written before state 7 is set under the mutex, so a thread that reads 7 under that mutex
        // also sees this text.
        readFailure = e.what();
        openFailed = true;
    } catch (...) {
        KS_LOG_E("Failed to load project., exception type: unknown");
        openFailed = true;
    }
    {
        // Before the final state: once the main thread sees it, it stops taking the guard.
        std::lock_guard guard(projectMutex);
        trackList->getTrackViewOptions().requestRefresh();
    }
    std::lock_guard lock(loadControl->mutex);
    loadControl->state = 7;
}

// Asks a running load to stop and blocks until no worker is counted, archive checks included.
void ProjectTree::stopOpenWorker()
{
    {
        std::lock_guard lock(loadControl->mutex);
        // States 0, 4, 5 and 7 stay as they are: there is nothing to cancel, or the end is already
        // decided.
        if (loadControl->state >= 1 && loadControl->state <= 3)
            loadControl->state = 4;
    }
    // The mutex is free again here; the worker needs it to see the request and to finish.
    while (workersRunning > 0)
        utils::sleepMs(10);
}

void ProjectTree::endLoad(bool showWhole)
{
    int total = 0;
    {
        std::lock_guard lock(loadControl->mutex);
        // Read before the reset wipes it. With a total of 0, the bar below gets 1 of 1 and still
        // shows full.
        total = loadControl->total;
    }
    resetLoadControl();
    if (loadDialog && showWhole) {
        // The frame that follows draws the whole show for the first time: the dialog stays over
        // it, with a full bar, and closes at the next update.
        {
            std::lock_guard lock(loadControl->mutex);
            loadControl->total = loadControl->done = std::max(total, 1);
        }
        finishedDialog = std::move(loadDialog);
    } else if (loadDialog) {
        loadDialog->close();
        loadDialog.reset();
    }
    opening = false;
    loadRunning = false;
}

void ProjectTree::closeFinishedDialog()
{
    if (finishedDialog) {
        finishedDialog->close();
        finishedDialog.reset();
    }
}

void ProjectTree::tellReadNotes()
{
    if (const std::string text = readNotes.changeText(); !text.empty())
        pushStatusMessage(text, false);
    if (const std::string text = readNotes.missingText(); !text.empty())
        pushStatusMessage(text, false);
    if (const std::string text = readNotes.overBudgetText(); !text.empty())
        pushStatusMessage(text, false);
}

void ProjectTree::finishOpen()
{
    endLoad(true);
    std::vector<TrackGroupRef> groups = trackList->getGroups(true);
    if (!groups.empty())
        groups.back()->select();
    if (showEndTime > 0)
        fitTimelineZoom(showEndTime + 10000);
    trackList->removeEmptyFilters();
    // Read and cleared at once, so the failure does not carry over to the next load.
    const bool failed = openFailed.exchange(false);
    const bool changed = readNotes.showChanged();
    if (failed || changed) {
        // Nothing may save over a file that did not read as it is: the show stays, under no name.
        projectPath = Filesystem::homeDir() / ("newProject." + extOlderProject);
        projectUntitled = true;
        projectSaved = false;
        composeWindowTitle();
    }
    if (failed) {
        if (!readFailure.empty())
            pushStatusMessage("Error: Project is incomplete: " + utils::replaceNonAscii(readFailure, '?'), false);
        if (!failureForetold)
            ConfirmDialog::showAlert("Failed to load project.\n\nWhat could be read is shown.");
    }
    tellReadNotes();
    // Moved out before the call, so a callback that opens another project can store its own
    // openDone. Failed wins when the show was both cut short and changed.
    if (auto done = std::exchange(openDone, {}))
        done(failed ? OpenResult::Failed : changed ? OpenResult::Changed : OpenResult::Opened);
}

void ProjectTree::finishCancel()
{
    endLoad(false);
    // A failure noted before the cancel must not be reported by a later finishOpen.
    openFailed = false;
    // A cancelled import leaves nothing behind: the show from just before it comes back (never an
    // edit from before that), and its folder goes with its selection.
    if (std::exchange(importRunning, false)) {
        options.importCancelled();
        importSelection.clear();
    } else {
        // An open's show was reset: the undo goes back to the show from before it.
        postAction(90);
    }
    if (auto done = std::exchange(openDone, {}))
        done(OpenResult::Cancelled);
}

// Runs the action at once when no save is running; otherwise keeps it for runWhenSavesEnded. One
// action can wait at a time, and a refused one is dropped, not queued.
void ProjectTree::runAfterSaves(std::function<void()> action)
{
    if (loadRunning) {
        pushStatusMessage("Wait until the project is loaded", true);
        return;
    }
    if (afterSaves) {
        pushStatusMessage(waitForSavesText, true);
        return;
    }
    if (runningSaves == 0) {
        action();
        return;
    }
    // No load runs meanwhile: the show stays whole, and a save that ends judges it as it is.
    KS_LOG_I("Waiting for the running saves before the show is given up");
    afterSaves = std::move(action);
    closeFinishedDialog();
    resetLoadControl();
    if (loadDialog)
        loadDialog->close();
    loadDialog = std::make_shared<LoadDialog>(loadControl, LoadDialog::Format{"Saving project"});
    loadDialog->show();
    std::lock_guard lock(loadControl->mutex);
    // State 2 lies in the range stopOpenWorker turns into a cancel, though no worker runs here.
    loadControl->state = 2;
    loadControl->text = "Waiting for the save to end";
}

// Unlike runAfterSaves, this refuses nothing: actions queue up in the order they came.
void ProjectTree::runAfterLoad(std::function<void()> action)
{
    if (!loadRunning && !afterSaves) {
        action();
        return;
    }
    afterLoad.push_back(std::move(action));
}

void ProjectTree::runWhenSavesEnded()
{
    int state = 0;
    {
        std::lock_guard lock(loadControl->mutex);
        state = loadControl->state;
    }
    // Looked at before the save count, so a cancel drops the action while saves are still running.
    if (state == 4) {
        afterSaves = {};
        endLoad(false);
        return;
    }
    if (runningSaves > 0)
        return;
    // afterSaves must be empty and the waiting dialog gone before the action runs: startLoad
    // refuses while afterSaves is set, and a later endLoad would end the load the action had just
    // started.
    auto action = std::exchange(afterSaves, {});
    endLoad(false);
    // What the saves finished with comes first: a save's "Saved" belongs to the show it saved.
    runCompletions();
    action();
}

// Called on the open thread, so it just queues the number; the dialog is made in
// presentNewerVersionWarnings. Version 5 passes silently, 6 is queued.
void ProjectTree::showNewerVersionWarningDialog(const int& formatVersion)
{
    if (formatVersion <= 5)
        return;
    std::lock_guard lock(warningMutex);
    pendingWarnings.push_back(formatVersion);
}

void ProjectTree::presentNewerVersionWarnings()
{
    std::vector<int> ready;
    {
        std::lock_guard lock(warningMutex);
        // Swapping empties the queue under the lock, and the dialogs are then built without
        // holding up the open thread.
        ready.swap(pendingWarnings);
    }
    for (size_t i = 0; i < ready.size(); ++i) {
        const std::string text = std::string("Project was created in a newer version.\n\n")
                                 + "For a smooth experience, please download\n" + "the latest release of Choreon.";
        auto dialog = std::make_shared<ConfirmDialog>(text, Dialog::Format());
        // Type 1 is the highlighted button.
        dialog->addButton("Download", BtnType::Cancel, [] { fw::dialogs::openInBrowser(makerSite + "/support"); });
        dialog->showCloseButton = false;
        dialog->addButton("Ok", BtnType::Confirm, [] {});
        dialog->setEnterAction([] {});
        dialog->show();
    }
}

} // namespace ks
