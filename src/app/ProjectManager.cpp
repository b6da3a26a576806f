#include "app/ProjectManager.h"

#include "app/FileChoosers.h"
#include "app/OpenFileChooser.h"
#include "app/Settings.h"
#include "core/AppClock.h"
#include "core/Callbacks.h"
#include "core/Constants.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "elements/ElementType.h"
#include "files/Filesystem.h"
#include "files/FileRefusal.h"
#include "files/PathUtils.h"
#include "files/RunMarks.h"
#include "model/TrackList.h"
#include "project/ArchiveCheck.h"
#include "project/LegacyProjectTree.h"
#include "project/ProjectTree.h"
#include "project/SaveNote.h"
#include "props/DeviceConfig.h"
#include "timeline/history/History.h"
#include "ui/ConfirmDialog.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace ks {
namespace {

bool hasExactExtension(const fs::path& path, const std::string& extension)
{
    return path.extension().string() == "." + extension;
}

// Something other than a regular file at the path (a FIFO, a device, a folder) is refused at
// once, before any question: reading it could wait for good.
bool refusedAsNoFile(const fs::path& path)
{
    const std::string problem = utils::notRegularFileProblem(path, showKind);
    if (problem.empty())
        return false;
    KS_LOG_W("Not opened: " << path.string() << ": " << problem);
    ConfirmDialog::showAlert("Failed to load project.\n\n" + problem);
    return true;
}

// Why a save may not write `file` at all; empty when it may. The save itself looks again.
std::string whyNotWritable(const fs::path& file)
{
    const std::string name = utils::replaceNonAscii(file.filename(), '?');
    if (isWriteProtected(file))
        return name + " is read-only";
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        const fs::path real = fw::followLinks(file);
        if (!fs::is_directory(real.parent_path(), ec))
            return name + " is a link to a folder that is not there";
    }
    return {};
}

// Why Save does not write `file`, which is no longer as this copy knew it.
std::string changedOnDiskReason(const fs::path& file)
{
    const std::string name = utils::replaceNonAscii(file.filename(), '?');
    if (!fileStampOf(file))
        return name + " was moved or removed since it was opened or saved here";
    return name + " changed on disk since it was opened or saved here";
}

} // namespace

ProjectManager::ProjectManager(std::shared_ptr<ProjectTree> projectTree,
                               std::shared_ptr<LegacyProjectTree> legacyProjectTree, std::shared_ptr<History> history,
                               std::shared_ptr<Settings> settings, std::shared_ptr<TrackList> trackList,
                               std::function<void()> resetCallback)
    : ProjectManager(std::move(projectTree), std::move(legacyProjectTree), std::move(history), std::move(settings),
                     std::move(trackList), std::move(resetCallback), Options())
{
}

ProjectManager::ProjectManager(std::shared_ptr<ProjectTree> projectTree,
                               std::shared_ptr<LegacyProjectTree> legacyProjectTree, std::shared_ptr<History> history,
                               std::shared_ptr<Settings> settings, std::shared_ptr<TrackList> trackList,
                               std::function<void()> resetCallback, Options options)
    : resetCallback(std::move(resetCallback)), projectTree(std::move(projectTree)),
      legacyProjectTree(std::move(legacyProjectTree)), history(std::move(history)), settings(std::move(settings)),
      trackList(std::move(trackList)), options(std::move(options))
{
    if (!this->options.chooseOpenPath)
        this->options.chooseOpenPath = [](const fs::path& start, const std::vector<std::string>& extensions,
                                          const std::string& title) {
            return utils::getOpenFilePath(start, extensions, title);
        };
    if (!this->options.chooseSavePath)
        this->options.chooseSavePath = [](const fs::path& start, const std::vector<std::string>& extensions,
                                          const std::string& title) {
            return utils::getSaveFilePath(start, extensions, title);
        };
}

void ProjectManager::guard(const std::string& text, const std::string& label, std::function<void()> action)
{
    // The show is given up only once no save reads its files any more.
    auto afterSaves = [tree = projectTree, action = std::move(action)] { tree->runAfterSaves(action); };
    if (projectSaved)
        afterSaves();
    else
        ConfirmDialog::showConfirm(text, label, std::move(afterSaves));
}

void ProjectManager::markNewProject()
{
    forgetShowFile();
    projectUntitled = true;
    projectSaved = true;
    lastSaveTime = 0.0;
    resetTimelineZoom();
    composeWindowTitle();
}

void ProjectManager::newProject()
{
    guard(newProjectQuestion, "Create", [this] {
        if (resetCallback)
            resetCallback();
        DeviceConfig::updateCustomPreset();
        onShowOptions.call(static_cast<ElementType>(0));
        markNewProject();
        startHistory();
    });
}

void ProjectManager::openWithDialog()
{
    openProject(options.chooseOpenPath(openProjectDir, {extOlderProject, extPixelProject}, openTitle));
}

void ProjectManager::importWithDialog()
{
    importProject(options.chooseOpenPath(importProjectDir, {extOlderProject}, importTitle));
}

void ProjectManager::importProject(const fs::path& path)
{
    if (path.empty() || !path.has_extension()) {
        pushStatusMessage("Cancelled", false);
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    if (refusedAsNoFile(path))
        return;
    KS_LOG_I("Imprort << " << std::quoted(path.string()));
    projectTree->importProject(path);
    importProjectDir = path.parent_path();
}

void ProjectManager::knowShowFile(const fs::path& path, std::optional<FileStamp> stamp)
{
    showFile = std::make_shared<KnownFile>(path, stamp);
    saveMustAsk.clear();
}

void ProjectManager::forgetShowFile()
{
    showFile.reset();
    saveMustAsk.clear();
}

std::string ProjectManager::whySaveAsks() const
{
    if (!saveMustAsk.empty())
        return saveMustAsk;
    if (const std::string why = whyNotWritable(projectPath); !why.empty())
        return why;
    // While a save of this copy runs, that save looks at the file itself before it replaces it.
    if (showFile && showFile->path() == projectPath && showFile->changedOnDisk())
        return changedOnDiskReason(projectPath);
    return {};
}

void ProjectManager::askWhereToSave(const std::string& why)
{
    KS_LOG_I("Save asks: " << why);
    if (const auto open = saveQuestion.lock(); open && open->open)
        return;
    saveQuestion = ConfirmDialog::showConfirm(why + ".\n\n" + saveElsewhereQuestion, "Save As...",
                                              [this, file = projectPath] { saveWithDialog(file); });
}

void ProjectManager::startHistory()
{
    if (history)
        history->startFromShow();
}

void ProjectManager::recordOpened(const fs::path& path, std::optional<FileStamp> stamp)
{
    projectSaved = true;
    lastSaveTime = appElapsedSeconds();
    projectPath = path;
    knowShowFile(path, stamp);
    openProjectDir = path.parent_path();
    projectUntitled = false;
    if (settings) {
        settings->addRecentProjectDir(path.string());
        settings->save(true);
    }
    composeWindowTitle();
}

void ProjectManager::markFailedOpen()
{
    forgetShowFile();
    projectPath = Filesystem::homeDir() / ("newProject." + extOlderProject);
    projectUntitled = true;
    projectSaved = false;
    composeWindowTitle();
}

void ProjectManager::openProject(const fs::path& path)
{
    const bool archive = hasExactExtension(path, extOlderProject);
    const bool older = hasExactExtension(path, extPixelProject);
    if (path.empty() || !path.has_extension() || (!archive && !older)) {
        pushStatusMessage("Invalid file path.", false);
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    if (refusedAsNoFile(path))
        return;
    guard(openProjectQuestion, "Open", [this, path, archive] {
        // The file as it is before it is read: a change after this is someone else's.
        const std::optional<FileStamp> stamp = fileStampOf(path);
        if (archive) {
            openArchive(path, [this, path, stamp](ProjectTree::OpenResult result) {
                if (result == ProjectTree::OpenResult::Opened)
                    recordOpened(path, stamp);
                else if (result == ProjectTree::OpenResult::Cancelled)
                    markNewProject();
                else
                    forgetShowFile(); // the project tree made the show untitled
            });
            return;
        }
        // Checked before the show is given up, as an archive is.
        if (const std::string problem = LegacyProjectTree::checkFile(path); !problem.empty()) {
            ConfirmDialog::showAlert("Failed to load project.\n\n" + problem);
            return;
        }
        if (resetCallback)
            resetCallback();
        const bool read = legacyProjectTree->openProject(path);
        startHistory();
        if (read) {
            recordOpened(path, stamp);
        } else {
            markFailedOpen();
            ConfirmDialog::showAlert("Failed to load project.\n\nWhat could be read is shown.");
        }
    });
}

bool ProjectManager::openArchive(const fs::path& path, ProjectTree::OpenDone onDone)
{
    // Checked before the show is given up, on a worker under the loading dialog: an archive that
    // cannot be read leaves the open project as it was.
    return projectTree->checkArchive(path, true, [this, path, onDone = std::move(onDone)](
                                                     const std::shared_ptr<ArchiveCheck>& checked) {
        if (!checked->ok()) {
            ConfirmDialog::showAlert("Failed to load project.\n\n" + checked->problem);
            return;
        }
        // Whatever was read is where undo stops; a cancelled read is undone back to the show
        // from before (the reset's base).
        auto done = [this, onDone](ProjectTree::OpenResult result) {
            if (result != ProjectTree::OpenResult::Cancelled)
                startHistory();
            onDone(result);
        };
        auto open = [this, path, done, checked] {
            if (resetCallback)
                resetCallback();
            if (!projectTree->openProject(path, done, checked))
                KS_LOG_W("Open not started: " << path.string());
        };
        if (checked->readStop.empty()) {
            open();
            return;
        }
        // Only part of the show reads: the open show stays unless the user takes that part,
        // which then opens under no name.
        ConfirmDialog::showConfirm("Failed to load project.\n\n" + checked->readStop + "\n\n" + readPartQuestion,
                                   "Open", [tree = projectTree, open] { tree->runAfterSaves(open); });
    });
}

void ProjectManager::openAutosave(const fs::path& path)
{
    if (path.empty() || !path.has_extension()) {
        pushStatusMessage("Invalid file path.", false);
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    if (refusedAsNoFile(path))
        return;
    guard(openProjectQuestion, "Open", [this, path] { openAutosaveFile(path); });
}

void ProjectManager::openAutosaveFile(const fs::path& path, std::function<void(ProjectTree::OpenResult)> restored)
{
    const std::optional<SaveNote> note = readSaveNote(path);
    const fs::path source = note ? usableNoteSource(*note) : fs::path();
    if (note && !note->source.empty() && source.empty())
        KS_LOG_W("The autosave's show file is not used, it is not a show file: " << note->source);
    // The show's file as it is when the restore starts: a change after this is not the restore's.
    const std::optional<FileStamp> stamp = source.empty() ? std::nullopt : fileStampOf(source);
    openArchive(path, [this, path, note, source, stamp, restored](ProjectTree::OpenResult result) {
        if (restored)
            restored(result);
        if (result != ProjectTree::OpenResult::Opened) {
            if (result != ProjectTree::OpenResult::Cancelled)
                forgetShowFile();
            return;
        }
        lastAutosaveTime = appElapsedSeconds();
        projectUntitled = false;
        // The show keeps its own file: Save writes there, never into the autosave folder. Where
        // the autosave does not know a usable file, Save asks, proposing the show's file name.
        if (source.empty()) {
            forgetShowFile();
            projectPath = path;
            updateWindowTitle();
            return;
        }
        projectPath = source;
        knowShowFile(source, stamp);
        // A file saved after this autosave was taken holds newer work than the restored show: the
        // first Save asks rather than put the older show over it. So it does when that cannot be
        // told: a time still to come says nothing.
        if (stamp) {
            const std::string name = utils::replaceNonAscii(source.filename(), '?');
            const std::optional<int64_t> saved = lastSavedMs(source);
            if (!saved || isLaterThanNow(note->takenMs))
                saveMustAsk = name + " may have been saved after this autosave was taken";
            else if (*saved >= note->takenMs)
                saveMustAsk = name + " was saved after this autosave was taken";
        }
        updateWindowTitle();
    });
}

std::optional<fs::path> ProjectManager::savedSinceAutosave(const fs::path& autosave)
{
    const std::optional<SaveNote> note = readSaveNote(autosave);
    if (!note || note->run.empty())
        return std::nullopt;
    const fs::path source = usableNoteSource(*note);
    if (source.empty())
        return std::nullopt;
    // Only the run's own later save holds its work: another copy's save, or one whose note names
    // no run (an older one), leaves the autosave offered, and Save asks before replacing it.
    const std::optional<SaveNote> saveNote = readSaveNote(source);
    if (!saveNote || saveNote->run != note->run)
        return std::nullopt;
    // A time still to come says nothing: the autosave is offered, and Save asks.
    const std::optional<int64_t> saved = lastSavedMs(source);
    if (!saved || isLaterThanNow(note->takenMs) || *saved < note->takenMs)
        return std::nullopt;
    return source;
}

bool ProjectManager::refuseSaveWhileLoading()
{
    if (projectTree->isAwaitingSaves()) {
        // The show is given up once the running save has ended.
        KS_LOG_I("Save refused: the running saves are awaited");
        pushStatusMessage("Not saved: " + waitingForSaveText, true);
        return true;
    }
    if (!projectTree->loadRunning)
        return false;
    // The show on screen is not whole yet, and not yet the file being read: nothing to save.
    KS_LOG_I("Save refused: a project is loading");
    pushStatusMessage(saveWhileLoadingText, true);
    return true;
}

void ProjectManager::save()
{
    if (refuseSaveWhileLoading())
        return;
    if (hasExactExtension(projectPath, extPixelProject)) {
        saveWithDialog(saveProjectDir);
    } else if (ProjectTree::isAutosaveFile(projectPath)) {
        const fs::path original = utils::toPath(ProjectTree::autosaveShowName(projectPath));
        saveWithDialog(saveProjectDir / original);
    } else if (projectUntitled) {
        // The dialog proposes the new show's own file name, not the folder's name.
        saveWithDialog(saveProjectDir / newProjectFileName);
    } else if (const std::string why = whySaveAsks(); !why.empty()) {
        // Never over a file this show may not hold the newest of: the question, then Save As.
        askWhereToSave(why);
    } else {
        saveTo(projectPath);
    }
}

void ProjectManager::saveAs()
{
    if (refuseSaveWhileLoading())
        return;
    saveWithDialog(saveProjectDir);
}

void ProjectManager::saveWithDialog(const fs::path& initialPath)
{
    const fs::path chosen = options.chooseSavePath(initialPath, {extOlderProject}, saveAsTitle);
    if (chosen.empty()) {
        pushStatusMessage("Canceled", false);
        return;
    }
    fs::path path = chosen;
    if (!hasExactExtension(path, extOlderProject))
        path.replace_extension(extOlderProject);
    // The chooser asked before it gave a file that exists; one the extension made is asked here.
    std::error_code ec;
    if (path != chosen && fs::exists(fs::symlink_status(path, ec))) {
        const std::optional<FileStamp> stamp = fileStampOf(path);
        ConfirmDialog::showConfirm(utils::replaceNonAscii(path.filename(), '?') + " already exists.\n\nReplace it?",
                                   "Replace", [this, path, stamp] {
            saveTo(path, stamp);
            saveProjectDir = path.parent_path();
        });
        return;
    }
    // The file as the user agreed to replace it: a save by another copy from now on is not.
    saveTo(path, fileStampOf(path));
    saveProjectDir = path.parent_path();
}

void ProjectManager::saveTo(const fs::path& path, std::optional<std::optional<FileStamp>> accepted)
{
    if (!showFile || showFile->path() != path)
        knowShowFile(path, accepted ? *accepted : fileStampOf(path));
    else if (accepted)
        showFile->accept(*accepted);
    saveMustAsk.clear();
    std::weak_ptr<bool> alive = this->alive;
    auto settled = [this, alive, known = showFile](const ProjectTree::SaveEnd& end) {
        // A save of an earlier file of the show, or of a show since given up, is no news.
        if (alive.expired() || known != showFile || (!end.changedOnDisk && end.refused.empty()))
            return;
        saveMustAsk = end.refused.empty() ? changedOnDiskReason(known->path()) : end.refused;
        if (projectPath == known->path())
            askWhereToSave(saveMustAsk);
    };
    projectTree->saveProject(path, std::move(settled), showFile);
    if (settings) {
        settings->addRecentProjectDir(path.string());
        settings->save(true);
    }
    projectPath = path;
}

void ProjectManager::onExit()
{
    // A save still running ends first: once it reached its file with the show on screen, there
    // is nothing left to keep, and nothing to offer at the next start.
    projectTree->finishSaves();
    const bool worthKeeping = showEndTime != 0 || (trackList && !trackList->isEmpty());
    const bool unsaved = !projectSaved && worthKeeping;
    const int keptBefore = projectTree->getKeptSaves();
    if (unsaved)
        projectTree->autosave();
    projectTree->joinSaveThreads();
    // The restored work is kept when nothing was unsaved or the exit autosave reached its file;
    // otherwise the runs it came from stay offered.
    if (!unsaved || projectTree->getKeptSaves() > keptBefore)
        workKept();
    else if (!restoredRuns.empty())
        KS_LOG_W("The exit autosave was not written: the restored runs stay offered");
}

void ProjectManager::workKept()
{
    if (!endedRuns)
        return;
    for (const std::string& run : std::exchange(restoredRuns, {}))
        endedRuns->settle(run);
}

void ProjectManager::setAutosaveCallback(std::function<void()> callback)
{
    projectTree->setAutosaveCallback(std::move(callback));
}

} // namespace ks
