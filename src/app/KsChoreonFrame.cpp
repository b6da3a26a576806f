// The running application: frame loop, input routing, the application's own actions, file
// drop and shutdown.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/CbQueue.h"
#include "core/Constants.h"
#include "app/Cursor.h"
#include "app/ExportDialogs.h"
#include "core/Developer.h"
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "app/UnfinishedWork.h"
#include "upload/UploadManager.h"
#include "app/Settings.h"
#include "gui/UpdateChecker.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/ViewStack.h"
#include "files/PathUtils.h"
#include "ui/ConfirmDialog.h"
#include "ui/Dialog.h"
#include "files/PathUtils.h"
#include "export/ZpoiGenerator.h"
#include "osc/OscReceiver.h"
#include "utils/Time.h"
#include "fw/Log.h"

#include <algorithm>

namespace ks {

namespace {
constexpr double idleAfter = 2.0;
constexpr float activeFrameRate = 60.0f;
constexpr float idleFrameRate = 10.0f;
} // namespace

void KsChoreon::updateRunning()
{
    // Idle: fewer frames save processor time; any input or redraw restores the full rate.
    double t = getElapsedSeconds();
    if (!idleThrottled && t - lastInputTime > idleAfter) {
        setFrameRate(idleFrameRate);
        idleThrottled = true;
    }
    updateWindowTitle();
    timeControl.update();
    cursor->update();
    if (uploadManager)
        uploadManager->update();
    // Media before the windows: Escape while music loads cancels the loading, not a dialog.
    if (mediaPlayback)
        mediaPlayback->update();
    gui.update();
    if (history)
        history->update();
    if (projectTree)
        projectTree->update();
    if (deviceList)
        deviceList->updateDevices();
    if (updateFwManager)
        updateFwManager->update();
    if (updateChecker)
        updateChecker->update();
    dispatchActions();
    noteUnsavedWork();
    // Last: OSC messages that came after a stop go on once the stop has been acted on.
    if (oscReceiver)
        oscReceiver->update();
}

void KsChoreon::noteUnsavedWork()
{
    // Edits no save or autosave holds yet; an empty show with no out point is nothing to lose.
    const bool unsaved = !projectSaved && history && history->changedSteps > 0 &&
                         (showEndTime != 0 || (trackList && !trackList->isEmpty()));
    if (!unsaved)
        unsavedSince.clear();
    else if (unsavedSince.empty())
        unsavedSince = utils::getTimestamp();
    const std::string note = ProjectManager::unsavedWorkNote(
        unsaved, projectUntitled ? std::string() : projectPath.filename().string(), unsavedSince);
    if (note == markNote)
        return;
    markNote = note;
    runMark.note(note);
}

bool KsChoreon::needsDraw()
{
    if (startupState != StateRunning)
        return true;
    // A held button or an engaged edit may ease colours in the overlays from frame to frame.
    const bool gesture = isMouseButtonDown() || (history && history->gestureEngaged && history->gestureEngaged());
    // These draw anyway, and the draw asks the windows itself.
    if (inputSinceDraw || isPlaying || gesture || Developer::debugDisplayFps || cursor->hasChanged())
        return true;
    ProjectTree::ScopedProjectLock guard(projectTree);
    return gui.pollRender();
}

void KsChoreon::drawRunning()
{
    inputSinceDraw = false;
    clearFrame();
    gui.draw();
    cursor->draw();
    if (Developer::debugDisplayFps) {
        setFpsSampleInterval(0.3);
        Draw::text(std::to_string(static_cast<int>(getAverageFps())) + " fps",
                   vec2(static_cast<float>(getWindowWidth() - 220), 18.0f), ColorA(0.442f, 0.442f, 0.458f, 1.0f), 0, 13.0f);
    }
    Draw::flush();
    Draw::resetStats();
    DrawRealtime::flush();
    DrawRealtime::resetStats();
    ViewStack::pop();
}

void KsChoreon::noteInput()
{
    inputSinceDraw = true;
    lastInputTime = getElapsedSeconds();
    if (idleThrottled) {
        setFrameRate(activeFrameRate);
        idleThrottled = false;
    }
}

void KsChoreon::dispatchActions()
{
    // Fixed order: requests posted in one frame run as the action table lists them.
    // Undo and redo run in the next frame's history update, after its store.
    if (projectManager) {
        if (takeAction(action::NewProject))
            projectManager->newProject();
        if (takeAction(action::Save))
            projectManager->save();
        if (takeAction(action::SaveAs))
            projectManager->saveAs();
        if (takeAction(action::OpenProject))
            projectManager->openWithDialog();
        if (takeAction(action::OpenAutosave))
            projectManager->openAutosave();
        if (takeAction(action::ImportProject))
            projectManager->importWithDialog();
    }
    if (takeAction(action::Redo) && history)
        history->redoRequested = true;
    if (takeAction(action::Undo) && history)
        history->undoRequested = true;
    if (takeAction(action::ExportZpoi0) && trackList)
        exportZpoiWithDialog(*zpoiExporter, *trackList, false);
    if (takeAction(action::ExportZpoi1) && trackList)
        exportZpoiWithDialog(*zpoiExporter, *trackList, true);
    if (takeAction(action::ExportQsf))
        exportQsfWithDialog(rqExport, trackList);
    if (takeAction(action::FitWindow16x9))
        fitWindowTo16x9();
    if (takeAction(action::ToggleOsc) && oscReceiver)
        oscReceiver->toggleOsc();
    if (takeAction(action::SaveWithDialog) && projectTree)
        projectTree->saveWithDialog();
}

void KsChoreon::fitWindowTo16x9()
{
    int width = getWindowWidth();
    setWindowSize({width, static_cast<int>(static_cast<float>(width) * 0.0625f * 9.0f)});
}

void KsChoreon::mouseMove(fw::MouseEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    noteInput();
    gui.mouseMove(event);
}

void KsChoreon::mouseDown(fw::MouseEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    noteInput();
    if (!event.isLeft()) {
        gui.mouseDown(event);
        return;
    }
    // The desktop counts the presses in a row (within 0.3 s and a few points of each other) when
    // they happen, however late a slow frame handles them: every second one is a double click,
    // so a third press is single again.
    const int clicks = event.getClickCount();
    if (clicks >= 2 && clicks % 2 == 0) {
        if (startupState == StateRunning)
            gui.mouseDoubleClick(event);
        return;
    }
    const double now = getElapsedSeconds();
    lastLeftClickTime = now;
    gui.mouseDown(event);
}

void KsChoreon::mouseUp(fw::MouseEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState != StateRunning)
        return;
    noteInput();
    gui.mouseUp(event);
    // Each finished gesture that changed the show becomes one undo step.
    if (history)
        history->requestStoreIfChanged();
}

void KsChoreon::mouseDrag(fw::MouseEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState != StateRunning)
        return;
    noteInput();
    gui.mouseDrag(event);
}

void KsChoreon::mouseWheel(fw::MouseEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState != StateRunning)
        return;
    noteInput();
    gui.mouseWheel(event);
    timeControl.onMouseWheel();
}

void KsChoreon::keyDown(fw::KeyEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState != StateRunning)
        return;
    noteInput();
    const bool windowOpen = std::any_of(Dialog::openDialogs().begin(), Dialog::openDialogs().end(),
                                        [](const auto& dialog) { return dialog && dialog->isOpen(); });
    gui.keyDown(event);
    if (windowOpen && event.isHandled())
        keyTakenByWindow(event);
    keyboard.keyDown(event);
}

void KsChoreon::keyTakenByWindow(const fw::KeyEvent& event)
{
    const bool loading = projectTree && projectTree->loadRunning;
    const bool opening = projectTree && projectTree->isOpenRunning();
    const bool awaitingSaves = projectTree && projectTree->isAwaitingSaves();
    // The window of a load that just ended goes by itself at the next update: what it took acts
    // then, as it does after a load.
    const bool loadWindowClosing = projectTree && projectTree->isLoadWindowClosing();
    for (const int id : keyboard.actionsFor(event)) {
        const bool undo = id == action::Undo;
        const bool save = id == action::Save || id == action::SaveAs;
        if (!undo && id != action::Redo && !save)
            continue;
        const std::string refused = undo ? "Not undone" : save ? "Not saved" : "Not redone";
        if (!loading && !awaitingSaves && loadWindowClosing) {
            // The show just read is what its file holds: nothing is written over it.
            if (id == action::Save && projectSaved && !projectUntitled) {
                KS_LOG_I("Save: nothing changed since the project was loaded");
                pushStatusMessage(ProjectManager::unchangedSinceLoadText, true);
                continue;
            }
            postAction(id);
            continue;
        }
        // Decided now, as the key is pressed: the load may end before the action would be taken,
        // and a save then would write a show the key never saw.
        if (loading && save) {
            KS_LOG_I("Save refused: a project is loading");
            pushStatusMessage(ProjectManager::saveWhileLoadingText, true);
            continue;
        }
        if (opening) {
            // The show is read afresh, and its undo history starts with it: nothing of the show
            // from before is undone or redone.
            KS_LOG_I("Key taken while a project is opened: action " << id);
            pushStatusMessage(refused + ": " + ProjectManager::undoAcrossOpenText, true);
            continue;
        }
        if (loading) {
            // An import: undo and redo wait in the history for its end, and the first undo
            // takes the import back.
            postAction(id);
            pushStatusMessage(std::string(undo ? "Undo" : "Redo") + " follows once the project is loaded", true);
            continue;
        }
        if (awaitingSaves) {
            KS_LOG_I("Key taken while the running saves are awaited: action " << id);
            pushStatusMessage(refused + ": " + ProjectManager::waitingForSaveText, true);
            continue;
        }
        KS_LOG_I("Key taken by an open window: action " << id);
        pushStatusMessage(refused + ": close the open window first", true);
    }
}

void KsChoreon::keyUp(fw::KeyEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState != StateRunning)
        return;
    noteInput();
    gui.keyUp(event);
    if (history)
        history->requestStoreIfChanged();
}

void KsChoreon::resize()
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (!postSetupDone || (startupState != StateSizing && startupState != StateRunning))
        return;
    inputSinceDraw = true;
    gui.resize();
}

void KsChoreon::fileDrop(fw::FileDropEvent event)
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState == StateRunning) {
        inputSinceDraw = true;
        handleDroppedFiles(event.getFiles());
        return;
    }
    // Too early to open anything: remember the first file for the end of postSetup.
    if (!event.getFiles().empty())
        commandLineArgs = {std::string(), event.getFiles().front().string()};
}

bool KsChoreon::closeRequested()
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState != StateRunning || !updateFwManager || !uploadManager || !deviceList)
        return true;
    const std::vector<std::string> unfinished = describeUnfinishedWork(*updateFwManager, *uploadManager, *deviceList);
    if (unfinished.empty())
        return true;
    inputSinceDraw = true;
    if (const auto open = quitQuestion.lock(); open && open->isOpen())
        return false;
    KS_LOG_I("Close asked while work is unfinished");
    quitQuestion = ConfirmDialog::showConfirm(quitQuestionText(unfinished), "Quit", [this] {
        KS_LOG_I("Quit with unfinished work");
        quit();
    });
    return false;
}

void KsChoreon::handleDroppedFiles(const std::vector<std::filesystem::path>& paths)
{
    // A folder among the files wins: the others are ignored.
    for (const auto& path : paths) {
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_directory(path, ec)) {
            gui.openLibraryFolder(path);
            return;
        }
    }
    std::vector<std::filesystem::path> images;
    int skipped = 0;
    for (const auto& path : paths) {
        if (path.empty() || !path.has_extension())
            continue;
        // Exact comparison: "show.KSP" is not a project.
        const std::string ext = path.extension().string();
        if (ext == "." + extOlderProject || ext == "." + extPixelProject) {
            if (projectManager)
                projectManager->openProject(path);
            continue;
        }
        if (ext == "." + extFirmware) {
            if (deviceList && deviceList->firmwareConfig)
                if (auto message = deviceList->firmwareConfig->importFirmware(path))
                    ConfirmDialog::showInfo(*message);
            continue;
        }
        if (mediaPlayback && utils::isVideoFile(path) && !mediaPlayback->getVideoPlayer().isBuffering()) {
            mediaPlayback->requestVideoLoad(path.string(), true, 0, false, false, 1.0f, 100.0f);
            continue;
        }
        if (mediaPlayback && utils::isAudioFile(path) && !mediaPlayback->getAudioPlayer().isBuffering()) {
            mediaPlayback->requestAudioLoad(path.string(), true, 0, false, 1.0f, 100.0f);
            continue;
        }
        if (utils::isImageFile(path)) {
            images.push_back(path);
            continue;
        }
        ++skipped;
    }
    // The pictures are copied and read off the main thread: the library counts them as they
    // arrive, and the skipped files are told after its count.
    std::vector<std::string> after;
    if (skipped > 0)
        after.push_back(std::to_string(skipped) + " files were skipped");
    if (!images.empty())
        gui.fileDropImages(images, std::move(after));
    else
        for (const auto& text : after)
            pushStatusMessage(text, false);
}

void KsChoreon::cleanup()
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    // Generations still running stop first: their workers use the log and the status line.
    ZpoiGenerator::stopAll();
    if (updateChecker)
        updateChecker->stop();
    // A last autosave of unsaved work, waited for, before the settings record the exit.
    if (projectManager)
        projectManager->onExit();
    if (settings)
        settings->save(false);
    // A clean exit: the next start offers this run's autosave only when it holds unsaved work.
    runMark.end(lastAutosaveTime > lastSaveTime && !projectSaved);
    // After the save, so that "oscStatus" keeps the state at exit.
    if (oscReceiver)
        oscReceiver->shutdown();
    // Every save still building finishes before the folders go.
    if (projectTree)
        projectTree->joinSaveThreads();
    ActionCbRegistry::clearAll();
    // Dialogs hold textures and buffers: released while the renderers still exist.
    Dialog::clearAll();
    gui.cleanup();
    Draw::release();
    DrawRealtime::release();
}

} // namespace ks
