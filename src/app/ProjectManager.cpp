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
#include "files/PathUtils.h"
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

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace ks {
namespace {

bool hasExactExtension(const fs::path& path, const std::string& extension)
{
    return path.extension().string() == "." + extension;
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
        this->options.chooseOpenPath = [](const fs::path& start, const std::vector<std::string>& extensions) {
            return utils::getOpenFilePath(start, extensions);
        };
    if (!this->options.chooseSavePath)
        this->options.chooseSavePath = [](const fs::path& start, const std::vector<std::string>& extensions) {
            return utils::getSaveFilePath(start, extensions);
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
    });
}

void ProjectManager::openWithDialog()
{
    openProject(options.chooseOpenPath(openProjectDir, {extOlderProject, extPixelProject}));
}

void ProjectManager::importWithDialog()
{
    importProject(options.chooseOpenPath(importProjectDir, {extOlderProject}));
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
    KS_LOG_I("Imprort << " << std::quoted(path.string()));
    projectTree->importProject(path);
    importProjectDir = path.parent_path();
}

void ProjectManager::knowShowFile(const fs::path& path, std::optional<FileStamp> stamp)
{
    showFile.path = path;
    showFile.stamp = stamp;
    showFile.known = true;
    showFile.savesRunning = 0;
    ++showFile.generation;
    saveMustAsk.clear();
}

void ProjectManager::forgetShowFile()
{
    showFile.path.clear();
    showFile.stamp.reset();
    showFile.known = false;
    showFile.savesRunning = 0;
    ++showFile.generation;
    saveMustAsk.clear();
}

std::string ProjectManager::whySaveAsks() const
{
    if (!saveMustAsk.empty())
        return saveMustAsk;
    // While a save of this copy runs the file is expected to change under us.
    if (!showFile.known || showFile.path != projectPath || showFile.savesRunning > 0)
        return {};
    if (fileStampOf(projectPath) == showFile.stamp)
        return {};
    return utils::replaceNonAscii(projectPath.filename(), '?') + " changed on disk since it was opened or saved here";
}

void ProjectManager::recordOpened(const fs::path& path, std::optional<FileStamp> stamp)
{
    // The opened show becomes a step before the project counts as saved: only later edits mark it.
    if (history) {
        history->requestStoreIfChanged();
        history->store();
    }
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
        if (legacyProjectTree->openProject(path)) {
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
        auto open = [this, path, onDone, checked] {
            if (resetCallback)
                resetCallback();
            if (!projectTree->openProject(path, onDone, checked))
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
    guard(openProjectQuestion, "Open", [this, path] { openAutosaveFile(path); });
}

void ProjectManager::openAutosaveFile(const fs::path& path, std::function<void()> restored)
{
    const std::optional<SaveNote> note = readSaveNote(path);
    const fs::path source = note ? usableNoteSource(*note) : fs::path();
    if (note && !note->source.empty() && source.empty())
        KS_LOG_W("The autosave's show file is not used, it is not a show file: " << note->source);
    // The show's file as it is when the restore starts: a change after this is not the restore's.
    const std::optional<FileStamp> stamp = source.empty() ? std::nullopt : fileStampOf(source);
    openArchive(path, [this, path, note, source, stamp, restored](ProjectTree::OpenResult result) {
        if (restored && result != ProjectTree::OpenResult::Cancelled)
            restored();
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
        // first Save asks rather than put the older show over it.
        if (stamp) {
            const std::optional<int64_t> saved = lastSavedMs(source);
            if (!saved || *saved >= note->takenMs)
                saveMustAsk = utils::replaceNonAscii(source.filename(), '?') +
                              " was saved after this autosave was taken";
        }
        updateWindowTitle();
    });
}

std::optional<fs::path> ProjectManager::savedSinceAutosave(const fs::path& autosave)
{
    const std::optional<SaveNote> note = readSaveNote(autosave);
    if (!note)
        return std::nullopt;
    const fs::path source = usableNoteSource(*note);
    if (source.empty())
        return std::nullopt;
    const std::optional<int64_t> saved = lastSavedMs(source);
    if (!saved || *saved < note->takenMs)
        return std::nullopt;
    return source;
}

void ProjectManager::save()
{
    if (hasExactExtension(projectPath, extPixelProject)) {
        saveWithDialog(saveProjectDir);
    } else if (ProjectTree::isAutosaveName(projectPath)) {
        const fs::path original = utils::toPath(ProjectTree::autosaveShowName(projectPath));
        saveWithDialog(saveProjectDir / original);
    } else if (projectUntitled) {
        // The dialog proposes the new show's own file name, not the folder's name.
        saveWithDialog(saveProjectDir / newProjectFileName);
    } else if (const std::string why = whySaveAsks(); !why.empty()) {
        // Never over a file this show may not hold the newest of: Save As, proposing that file.
        KS_LOG_I("Save asks: " << why);
        pushStatusMessage(why, true);
        saveWithDialog(projectPath);
    } else {
        saveTo(projectPath, true);
    }
}

void ProjectManager::saveAs()
{
    saveWithDialog(saveProjectDir);
}

void ProjectManager::saveWithDialog(const fs::path& initialPath)
{
    fs::path path = options.chooseSavePath(initialPath, {extOlderProject});
    if (path.empty()) {
        pushStatusMessage("Canceled", false);
        return;
    }
    if (!hasExactExtension(path, extOlderProject))
        path.replace_extension(extOlderProject);
    saveTo(path);
    saveProjectDir = path.parent_path();
}

void ProjectManager::saveTo(const fs::path& path, bool onlyOverKnownFile)
{
    if (!showFile.known || showFile.path != path) {
        // A file this copy has not read: from this save on it is the show's.
        showFile.path = path;
        showFile.stamp.reset();
        showFile.known = false;
        showFile.savesRunning = 0;
        ++showFile.generation;
    }
    saveMustAsk.clear();
    // Checked again just before the copy: another copy may save the file while this one builds.
    std::optional<std::optional<FileStamp>> expected;
    if (onlyOverKnownFile && showFile.known && showFile.savesRunning == 0)
        expected = showFile.stamp;
    const unsigned generation = showFile.generation;
    std::weak_ptr<bool> alive = this->alive;
    auto settled = [this, alive, generation, path](const ProjectTree::SaveEnd& end) {
        if (alive.expired() || generation != showFile.generation)
            return;
        showFile.savesRunning = std::max(0, showFile.savesRunning - 1);
        // A save that failed left the file as it was.
        if (end.written) {
            showFile.stamp = end.written;
            showFile.known = true;
        }
        if (end.changedOnDisk)
            saveMustAsk = utils::replaceNonAscii(path.filename(), '?') + " changed on disk since it was opened or saved here";
    };
    const bool started = projectTree->saveProject(path, std::move(settled), expected);
    if (started)
        ++showFile.savesRunning;
    if (settings) {
        settings->addRecentProjectDir(path.string());
        settings->save(true);
    }
    projectPath = path;
}

void ProjectManager::onExit()
{
    const bool worthKeeping = showEndTime != 0 || (trackList && !trackList->isEmpty());
    if (!projectSaved && worthKeeping)
        projectTree->autosave();
    projectTree->joinSaveThreads();
}

void ProjectManager::setAutosaveCallback(std::function<void()> callback)
{
    projectTree->setAutosaveCallback(std::move(callback));
}

} // namespace ks
