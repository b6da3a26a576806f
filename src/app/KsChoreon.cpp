#include "app/KsChoreon.h"
#include "upload/UploadManager.h"
#include "gui/FileChoosers.h"

#include "core/ActionIds.h"
#include "core/AppClock.h"
#include "core/Actions.h"
#include "core/Constants.h"
#include "app/Cursor.h"
#include "app/ExportDialogs.h"
#include "core/Developer.h"
#include "app/OpenFileChooser.h"
#include "app/Settings.h"
#include "gui/UpdateChecker.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "live/LiveControlVariables.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "comm/DeviceList.h"
#include "comm/SerialSniffer.h"
#include "comm/remote/RemoteProUploader.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "export/ZpoiGenerator.h"
#include "osc/IoPoll.h"
#include "osc/OscReceiver.h"
#include "project/AbandonedSaves.h"
#include "preview/DynamicVisualization.h"
#include "props/PreviewSettings.h"
#include "ui/ConfirmDialog.h"
#include "utils/Text.h"
#include "fw/Assets.h"
#include "fw/Log.h"

#include <algorithm>
#include <utility>

namespace ks {

KsChoreon::KsChoreon() : KsChoreon(Options()) {}

KsChoreon::KsChoreon(Options options_)
    : options(std::move(options_)),
      zpoiExporter(std::make_shared<ZpoiGenerator>())
{
}

KsChoreon::~KsChoreon()
{
    // The device list's workers may still read the time while the members go.
    setAppClock({});
    // Its socket closes before the I/O context goes, also when a dialog still holds the receiver.
    if (oscReceiver)
        oscReceiver->shutdown();
}

void KsChoreon::prepareSettings(fw::AppSettings* settings)
{
    settings->setHighDensityDisplayEnabled();
    auto displays = fw::Display::getDisplays();
    fw::Display display = displays.empty() ? fw::Display() : displays.front();
    settings->setDisplay(display);
    settings->setBorderless();
    settings->setWindowSize({700, 400});
    // Centred on that display; its origin counts so a second display is not mistaken for the first.
    settings->setWindowPos(display.getOrigin()
        + glm::ivec2(static_cast<int>((display.getWidth() - 700) * 0.5), static_cast<int>((display.getHeight() - 400) * 0.5)));
}

void KsChoreon::setup()
{
    makeLog();
    // The devices and the list time their work on the window's clock.
    setAppClock([this] { return getElapsedSeconds(); });
    // A missing picture throws: there is no start-up without it.
    splashTexture = fw::gl::Texture::create(fw::getAssetPath("splash.png"));
    Draw::init();
    ViewStack::setWindowContentScaleSource([this] { return getContentScale(); });
    ViewStack::setContentScale(getContentScale());
    // The splash texts' fonts, made before the first frame.
    Draw::getFont(1, 15);
    Draw::getFont(1, 14);
    commandLineArgs = getCommandLineArgs();
    setFrameRate(60.0f);
    // The element menu's "Save image..." asks here where the copy goes.
    onSaveImageRequested.add([](ImageBuffer* store, int id) {
        if (store)
            saveImageWithDialog(*store, id);
    });
    // A window re-rendering its content counts as activity for the idle throttling.
    onWindowRedrawn.add([this] {
        lastInputTime = getElapsedSeconds();
        if (idleThrottled) {
            setFrameRate(60.0f);
            idleThrottled = false;
        }
    });
}

void KsChoreon::update()
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    pollIo(ioContext);
    if (startupState == StateSplashPending) {
        splashStartTime = getElapsedSeconds();
        return;
    }
    if (!postSetupDone) {
        postSetupDone = true;
        postSetup();
    }
    if (startupState == StateSizing)
        sizeMainWindow();
    else if (startupState == StateRunning)
        updateRunning();
}

void KsChoreon::sizeMainWindow()
{
    fw::Display display = getDisplay();
    glm::ivec2 area = display.getSize();
    glm::ivec2 size(std::min(1280, area.x - 100), std::min(800, area.y - 100));
    setWindowSize(size);
    setWindowPos(display.getOrigin()
        + glm::ivec2(static_cast<int>((area.x - size.x) * 0.5), static_cast<int>((area.y - size.y) * 0.5)));
    setBorderless(false);
    resize();
}

void KsChoreon::draw()
{
    ProjectTree::ScopedProjectLock guard(projectTree);
    if (startupState == StateRunning) {
        drawRunning();
        return;
    }
    clearFrame();
    switch (startupState) {
    case StateSplashPending:
        drawSplash();
        startupState = StateSplashDrawn;
        break;
    case StateSplashDrawn:
    case StateSplashWait:
        startupState = StateSplashWait;
        if (getElapsedSeconds() - splashStartTime > 1.5)
            startupState = StateSizing;
        else
            drawSplash();
        break;
    case StateSizing:
        if (resizeFrames >= 4)
            startupState = StateRunning;
        ++resizeFrames;
        break;
    default:
        break;
    }
    Draw::flush();
    ViewStack::pop();
}

// Pushes the window as the drawing target and clears it; the caller pops it.
void KsChoreon::clearFrame()
{
    ViewStack::push(glm::vec2(getWindowSize()), glm::vec2(0.0f));
    Draw::clear(colBackground);
}

void KsChoreon::drawSplash()
{
    const glm::vec2 size(getWindowSize());
    Draw::texture(splashTexture, Rectf(glm::vec2(0.0f), size));
    const ColorA textColor(0.617f, 0.617f, 0.617f, 1.0f);
    // Under the name in the picture; the loading note in the corner left free for it.
    Draw::text("Version " + appVersion, glm::vec2(354.0f, 322.0f), textColor, 1, 15);
    Draw::text("Loading...", glm::vec2(24.0f, size.y - 22.0f), textColor, 1, 14);
}

void KsChoreon::postSetup()
{
    const auto startedAt = std::filesystem::file_time_type::clock::now();
    filesystem.createDirectories();
    Developer::loadDeveloperConfig();
    // Before the device list opens its first port.
    SerialSniffer::setRecording(Developer::serialSniffer, appDataDir);
    KS_LOG_I("Starting the application " << appTitle << appVersion << appPlatform);
    KS_LOG_I("Build timestamp: " << __DATE__ << " " << __TIME__);
    KS_LOG_I("tmpDir: " << " \n|       | " << globTmpDir);
    KS_LOG_I("App Data Dir: " << " \n|       | " << appDataDir);
    KS_LOG_I("Seting windows size & position");
    UiTextures::load();
    DrawRealtime::init();
    Draw::getFont(0, 13);
    Draw::getFont(0, 10);
    getSignalDisplayChanged().connect(0, [this] {
        ViewStack::onContentScaleChanged();
        gui.rebuildWindowBuffers();
    });

    double postSetupStart = getElapsedSeconds();
    lastLeftClickTime = 0.0;

    KS_LOG_I("constructing DeviceList...");
    deviceList = std::make_shared<DeviceList>();

    KS_LOG_I("constructing TrackList...");
    trackList = std::make_shared<TrackList>(options.images);

    KS_LOG_I("constructing UploadManager...");
    uploadManager = std::make_shared<UploadManager>(deviceList, trackList);

    KS_LOG_I("constructing UpdatFwManager...");
    UpdateFwManager::Options firmwareOptions;
    firmwareOptions.openFile = [](const std::filesystem::path& start, const std::vector<std::string>& extensions,
                                  const std::string& title) { return utils::getOpenFilePath(start, extensions, title); };
    firmwareOptions.unfinishedRadioProps = appDataDir / UnfinishedRadioProps::fileName;
    updateFwManager = std::make_shared<UpdateFwManager>(deviceList, std::move(firmwareOptions));

    KS_LOG_I("constructing History...");
    history = std::make_shared<History>();

    KS_LOG_I("constructing Settings...");
    settings = std::make_shared<Settings>();
    oscReceiver = std::make_shared<OscReceiver>(ioContext);
    liveControlVariables = std::make_shared<LiveControlVariables>();
    updateChecker = std::make_shared<UpdateChecker>(options.updateCheck);
    updateChecker->start();
    MediaPlayback::Options mediaOptions;
    mediaOptions.openFile = [](const std::filesystem::path& start, const std::vector<std::string>& extensions) {
        return utils::getOpenFilePath(start, extensions);
    };
    mediaOptions.confirm = [](const std::string& text, const std::string& label, std::function<void()> action) {
        ConfirmDialog::showConfirm(text, label, std::move(action));
    };
    mediaPlayback = std::make_shared<MediaPlayback>(std::move(mediaOptions));
    RemoteProUploader::setOpenFileChooser(
        [](const std::filesystem::path& start, const std::vector<std::string>& extensions) {
            return utils::getOpenFilePath(start, extensions);
        });
    // The preview is made later by the main window; the clock reaches it through the window.
    timeControl.setup(deviceList, mediaPlayback, [this] { gui.refreshPreview(); });
    // The restore offer belongs to the runs that ended unclean or left unsaved work, never to a
    // copy still running. Marked before the settings say "running".
    const std::filesystem::path runsDir = appDataDir / runMarksFolderName;
    auto endedRuns = options.removeRunMark ? std::make_shared<EndedRuns>(options.removeRunMark)
                                           : std::make_shared<EndedRuns>();
    endedRuns->claim(runsDir);
    runMark.hold(runsDir);
    settings->setup(PreviewSettings::get(), trackList, oscReceiver, liveControlVariables);
    filesystem.setDirectories();
    ProjectTree::Options projectOptions = options.project;
    projectOptions.getChangeCount = [this] { return history->changedSteps; };
    projectOptions.changeMark = [this] { return history->changeMark(); };
    projectOptions.changesKept = [this](std::uint64_t mark) { history->keptInFile(mark); };
    projectOptions.autosaveHeld = [this] { return history->gestureEngaged && history->gestureEngaged(); };
    projectOptions.savePoint = [this] { return history->savePoint(); };
    projectOptions.saveReached = [this](std::uint64_t point, double startedAt) {
        return history->saveReached(point, startedAt);
    };
    projectOptions.beforeImport = [this] { history->storePending(); };
    projectOptions.importEnded = [this] { history->storePending(); };
    projectOptions.importCancelled = [this] {
        // An undo or redo asked for during the import was for the import's step: after a cancel it
        // would go past the show from before the import.
        bool undo = std::exchange(history->undoRequested, false);
        bool redo = std::exchange(history->redoRequested, false);
        while (takeAction(action::Undo))
            undo = true;
        while (takeAction(action::Redo))
            redo = true;
        history->revertToCurrent();
        for (const auto& [dropped, name] : {std::pair{undo, "Undo"}, std::pair{redo, "Redo"}}) {
            if (!dropped)
                continue;
            withdrawStatusMessage(std::string(name) + " follows once the project is loaded");
            pushStatusMessage(std::string(name) + " dropped: the import was cancelled", false);
        }
    };
    projectOptions.chooseSavePath = [](const std::filesystem::path& start, const std::vector<std::string>& extensions) {
        return utils::getSaveFilePath(start, extensions, "Save Project Document");
    };
    projectOptions.runId = runMark.id();
    projectTree = std::make_shared<ProjectTree>(trackList, mediaPlayback, PreviewSettings::get(), std::move(projectOptions));
    removeAbandonedSaves(settings->recentProjectDirs, appDataDir / "autosave", startedAt);
    legacyProjectTree = std::make_shared<LegacyProjectTree>(trackList, mediaPlayback);
    projectManager = std::make_shared<ProjectManager>(projectTree, legacyProjectTree, history, settings, trackList,
                                                      [this] { resetProject(); });
    projectTree->setWorkKeptCallback([this] { projectManager->workKept(); });
    if (projectManager->setEndedRuns(std::move(endedRuns)))
        postAction(action::OpenAutosave);

    cursor = Cursor::get();
    cursor->setup([this] { showCursor(); }, [this] { hideCursor(); });
    keyboard.setup();
    registerVisualizations();
    history->setup(trackList, mediaPlayback);
    history->showLoading = [this] { return projectTree->loadRunning.load(); };

    MainMenu::Sources menuSources;
    menuSources.recentProjectDirs = &settings->recentProjectDirs;
    menuSources.recentLibraryDirs = &settings->recentLibraryDirs;
    menuSources.recentPathsChanged = &settings->callbackRecentPaths;
    menuSources.addRecentLibraryDir = [this](const std::filesystem::path& path) {
        settings->addRecentLibraryDir(path.string());
    };
    menuSources.openProject = [this](const std::filesystem::path& path) { projectManager->openProject(path); };
    menuSources.listAutosaves = [] {
        std::vector<std::pair<std::string, std::filesystem::path>> out;
        for (auto& [label, path] : ProjectTree::listAutosaves())
            out.emplace_back(std::move(label), std::filesystem::path(path));
        return out;
    };
    menuSources.openAutosave = [this](const std::filesystem::path& path) { projectManager->openAutosave(path); };
    menuSources.setAutosaveCallback = [this](std::function<void()> callback) {
        projectManager->setAutosaveCallback(std::move(callback));
    };
    gui.setup(Gui::Collaborators(trackList, deviceList, mediaPlayback, history, uploadManager, updateFwManager, updateChecker,
                                 liveControlVariables, oscReceiver, std::move(menuSources)));
    // Live settings are written as the dialog closes, so an abnormal end later keeps them.
    gui.liveControlDialog->saveSettings = [this] { settings->save(true); };

    projectManager->newProject();
    checkDataFolder();
    KS_LOG_I("Start time: " << (getElapsedSeconds() - postSetupStart) << " sek");
    handleCmdArgs();
}

void KsChoreon::checkDataFolder()
{
    const std::string problem = Filesystem::dataFolderProblem();
    if (problem.empty()) {
        // The data folder takes files, but its "runs" folder did not take this run's mark.
        if (runMark.id().empty())
            ConfirmDialog::showAlert(runUnmarkedAlert);
        return;
    }
    // Told at once: otherwise the performer learns it only when a crash restores nothing.
    KS_LOG_E("Cannot write to the data folder " << appDataDir.string() << ": " << problem);
    ConfirmDialog::showAlert("Can't write to the data folder " + utils::replaceNonAscii(appDataDir.string(), '?')
                             + ": " + problem + ".\n\n" + dataFolderLoss);
}

void KsChoreon::resetProject()
{
    // Before the show goes: one undo from the next step brings it back.
    if (history)
        history->reset();
    gui.refreshPreview();
    filesystem.reset();
    resetProjectGlobals();
    if (mediaPlayback) {
        mediaPlayback->clearAudio();
        mediaPlayback->clearVideo();
    }
    trackList->reset();
}

void KsChoreon::handleCmdArgs()
{
    if (commandLineArgs.size() <= 1)
        return;
    std::vector<std::filesystem::path> paths;
    for (size_t i = 1; i < commandLineArgs.size(); ++i) {
        KS_LOG_I("Arg: " << commandLineArgs[i]);
        paths.emplace_back(commandLineArgs[i]);
    }
    // The restore offer still comes: the show given opens first, and Restore follows its load.
    handleDroppedFiles(paths);
}

} // namespace ks
