#pragma once
// The application object: the only object the program entry creates. It runs the start-up
// (splash, managers in order, main window), the frame loop, input routing and shutdown.
#include "app/Keyboard.h"
#include "app/ProjectManager.h"
#include "export/RqExport.h"
#include "files/Filesystem.h"
#include "files/RunMarks.h"
#include "firmware/UpdateFwManager.h"
#include "gui/Gui.h"
#include "gui/UpdateChecker.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "project/LegacyProjectTree.h"
#include "project/ProjectTree.h"
#include "timeline/TimeControl.h"
#include "timeline/history/History.h"
#include "fw/App.h"
#include "fw/Texture.h"

#include <asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceList;
class ConfirmDialog;
class Cursor;
class LiveControlVariables;
class OscReceiver;
class Settings;
class ZpoiGenerator;
class UploadManager;

class KsChoreon : public fw::App {
public:
    // Start-up states.
    enum : int {
        StateSplashPending = 0, // window created, splash not yet drawn
        StateSplashDrawn = 1,   // splash drawn once; postSetup runs on the next update
        StateSplashWait = 2,    // the splash stays until it was shown long enough
        StateSizing = 3,        // the main window is being sized and centred
        StateRunning = 4,
    };

    struct Options {
        // Where the update check looks; tests point it at a local server.
        UpdateChecker::Options updateCheck;
        // The show's image store, with its memory budget.
        ImageBuffer::Options images;
        // The project files' test hooks; the application sets the rest.
        ProjectTree::Options project;
        // Tests: how the mark of a settled run is removed (files/RunMarks.h); none: unlinked.
        EndedRuns::RemoveMark removeRunMark;
    };

    KsChoreon();
    explicit KsChoreon(Options options);
    ~KsChoreon() override;

    // Before the window exists: the borderless 700 x 400 splash, centred on the first display.
    static void prepareSettings(fw::AppSettings* settings);
    // Console plus dated log files in "logs" of the data folder; keeps the ten newest.
    void makeLog();
    // The end of the alert shown at start when nothing can be written into the data folder.
    static inline const std::string dataFolderLoss = "Autosaves, the crash restore and the settings cannot be kept.";
    // The alert at start when only this run's mark could not be made (files/RunMarks.h).
    static inline const std::string runUnmarkedAlert =
        "Could not mark this run: if it ends with unsaved changes, no restore is offered at the next start.";

    void setup() override;
    void update() override;
    // Running: true only when something may look different from the last drawn frame.
    bool needsDraw() override;
    void draw() override;
    void mouseDown(fw::MouseEvent event) override;
    void mouseUp(fw::MouseEvent event) override;
    void mouseWheel(fw::MouseEvent event) override;
    void mouseMove(fw::MouseEvent event) override;
    void mouseDrag(fw::MouseEvent event) override;
    void keyDown(fw::KeyEvent event) override;
    void keyUp(fw::KeyEvent event) override;
    void resize() override;
    void fileDrop(fw::FileDropEvent event) override;
    // Asks first while a firmware update or an upload is under way, saying what is unfinished;
    // quits at once otherwise.
    bool closeRequested() override;
    void cleanup() override;

    // Read-only views of the start-up and input state (tests, diagnostics).
    int getStartupState() const { return startupState; }
    bool isPostSetupDone() const { return postSetupDone; }
    bool isIdleThrottled() const { return idleThrottled; }
    double getLastLeftClickTime() const { return lastLeftClickTime; }
    double getLastInputTime() const { return lastInputTime; }
    const std::vector<std::string>& getPendingCmdArgs() const { return commandLineArgs; }
    std::shared_ptr<UpdateChecker> getUpdateChecker() const { return updateChecker; }
    std::shared_ptr<MediaPlayback> getMediaPlayback() const { return mediaPlayback; }
    std::shared_ptr<LiveControlVariables> getLiveControlVariables() const { return liveControlVariables; }
    std::shared_ptr<TrackList> getTrackList() const { return trackList; }
    std::shared_ptr<UploadManager> getUploadManager() const { return uploadManager; }
    std::shared_ptr<UpdateFwManager> getUpdateFwManager() const { return updateFwManager; }
    std::shared_ptr<History> getHistory() const { return history; }
    std::shared_ptr<ProjectTree> getProjectTree() const { return projectTree; }
    std::shared_ptr<OscReceiver> getOscReceiver() const { return oscReceiver; }
    asio::io_context& getIoContext() { return ioContext; }
    const TimeControl& getTimeControl() const { return timeControl; }
    Gui& getGui() { return gui; }
    const Keyboard& getKeyboard() const { return keyboard; }

private:
    void postSetup();
    void resetProject();
    void handleCmdArgs();
    // An alert when nothing can be written into the data folder, or when this run could not be
    // marked there.
    void checkDataFolder();
    void drawSplash();
    void sizeMainWindow();
    void updateRunning();
    // Keeps in the run's mark what a kill now would lose: the unsaved show and since when.
    void noteUnsavedWork();
    void drawRunning();
    void clearFrame();
    void noteInput();
    // A key an open window took: undo, redo and save still act (after a running load) or the
    // status line says why not.
    void keyTakenByWindow(const fw::KeyEvent& event);
    void dispatchActions();
    void fitWindowTo16x9();
    void handleDroppedFiles(const std::vector<std::filesystem::path>& paths);

    // The close's question while it is open: a second close does not ask twice.
    std::weak_ptr<ConfirmDialog> quitQuestion;
    // Made first and destroyed last: its destructor writes the final log line.
    Filesystem filesystem;
    // This run's mark in the data folder, held from post-setup; cleanup ends it.
    RunMark runMark;
    // What the mark holds now, and when the show last became unsaved (local time).
    std::string markNote;
    std::string unsavedSince;
    Keyboard keyboard;
    Options options;
    // The OSC sockets' I/O: polled at the start of every update, so their completions run on
    // the main thread. Declared before everything that holds a socket, so it outlives them all.
    asio::io_context ioContext;
    Cursor* cursor = nullptr;
    // Managers made by postSetup.
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<Settings> settings;
    // Made right after the settings, which switch it on when it was on at the last exit.
    std::shared_ptr<OscReceiver> oscReceiver;
    // The live control model; loaded and saved by the settings, edited in the live control dialog.
    std::shared_ptr<LiveControlVariables> liveControlVariables;
    // The main window; after the settings, whose recent lists its menu reads, so it goes first.
    Gui gui;
    // Fetches at start-up; polled every frame just before the actions are dispatched.
    std::shared_ptr<UpdateChecker> updateChecker;
    // The music and video under the timeline; made right after the update checker.
    std::shared_ptr<MediaPlayback> mediaPlayback;
    // The playback clock; set up with the device list in the post-setup step.
    TimeControl timeControl;
    // The show; empty until the post-setup step.
    std::shared_ptr<TrackList> trackList;
    // Starts uploads and polls them every frame; made right after the track list.
    std::shared_ptr<UploadManager> uploadManager;
    // The firmware updates; stepped every frame right after the devices.
    std::shared_ptr<UpdateFwManager> updateFwManager;
    std::shared_ptr<History> history;
    // Saves and the project guard; made once the folders are set.
    std::shared_ptr<ProjectTree> projectTree;
    std::shared_ptr<LegacyProjectTree> legacyProjectTree;
    // The file commands; made after the project trees.
    std::shared_ptr<ProjectManager> projectManager;
    // QSF script file export.
    RqExport rqExport;
    // Exports pixel-prop shows into a folder the user chooses (actions 21 and 22).
    std::shared_ptr<ZpoiGenerator> zpoiExporter;
    // Application time (s) of the last single left press.
    double lastLeftClickTime = 0.0;
    int resizeFrames = 0;
    // Application time (s) of the last input or window redraw.
    double lastInputTime = 0.0;
    bool idleThrottled = false;
    // An input or resize reached the application since the last drawn frame.
    bool inputSinceDraw = true;
    double splashStartTime = 0.0;
    int startupState = StateSplashPending;
    bool postSetupDone = false;
    fw::gl::TextureRef splashTexture;
    // The program arguments (index 0 is the program), or what an early file drop left.
    std::vector<std::string> commandLineArgs;
};

} // namespace ks
