#pragma once
// The project-file core, one for the whole run. Saves: `saveProject` takes a ProjectData snapshot
// on the main thread and starts a save thread, which builds the document, the pictures it must
// encode and the archive in a private folder of its own, copies the archive beside the target
// and renames it over the target (over the file a link names), so a failed or killed save leaves
// the old file whole. Save threads exclude each other per file through a registry of per-path
// mutexes, and every copy of the application takes one lock per folder for the last look at the
// target and the rename.
// Their completions (title, "Saved ", the autosave menu) wait in a guarded queue that `update`
// runs on the main thread.
//
// Opens and imports run on detached workers that hold `projectMutex` (recursive) around each
// change to the show; every application handler takes it through ScopedProjectLock while a load
// runs. The document readers of this class run on those workers. LoadControl's mutex is always
// the innermost lock.
#include "core/LoadControl.h"
#include "files/FileStamp.h"
#include "files/KnownFile.h"
#include "project/DocumentRecords.h"
#include "project/ImportSelection.h"
#include "project/ProjectData.h"
#include "project/ReadNotes.h"

#include "fw/JsonTree.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ks {

struct ArchiveCheck;
class LoadDialog;
class MediaPlayback;
enum class MediaOrigin;
class PreviewSettings;
class TrackList;
class Track;

class ProjectTree {
public:
    struct Options {
        // The undo history's count of changed steps no file holds yet; a mark of the changes
        // made so far (it never goes back), taken with each save's snapshot; and the call that
        // the save or autosave holding the changes up to a mark reached its file, which leaves
        // counted only the changes made since.
        std::function<int()> getChangeCount = [] { return 0; };
        std::function<std::uint64_t()> changeMark = [] { return std::uint64_t(0); };
        std::function<void(std::uint64_t)> changesKept = [](std::uint64_t) {};
        // The undo step a save's snapshot holds (0: unknown), and whether the show on screen is
        // still that step once the save reached its file (History::savePoint, saveReached).
        std::function<std::uint64_t()> savePoint = [] { return std::uint64_t(0); };
        std::function<bool(std::uint64_t, double)> saveReached = [](std::uint64_t, double) { return true; };
        // An import: before it changes the show (the show so far becomes a step), when it ended
        // (what it added becomes one step) and when it was cancelled (the show from before it
        // comes back).
        std::function<void()> beforeImport = [] {};
        std::function<void()> importEnded = [] {};
        std::function<void()> importCancelled = [] {};
        // True while a timeline gesture holds elements out of their tracks: no autosave then.
        std::function<bool()> autosaveHeld = [] { return false; };
        // Asks the user for a file to write (start folder, extensions without the dot); empty
        // when cancelled.
        std::function<std::filesystem::path(const std::filesystem::path&, const std::vector<std::string>&)>
            chooseSavePath = [](const std::filesystem::path&, const std::vector<std::string>&) {
                return std::filesystem::path();
            };
        // This run's id, in its autosaves' names and notes (files/RunMarks.h); a run without a mark
        // gets one of its own, which no start offers back.
        std::string runId;
        // Tests: run on the reading threads, before an archive's document is read and before
        // each entry of an opened archive is unpacked.
        std::function<void(const std::filesystem::path&)> beforeDocumentRead;
        std::function<void(const std::string&)> beforeExtract;
        // Tests: run on the import thread once it added what it read, before it ends.
        std::function<void()> beforeImportEnd;
        // Tests: run on a save thread once its archive waits beside the target, before the last
        // look at the target and the rename.
        std::function<void(const std::filesystem::path&)> beforeReplace;
    };

    ProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback,
                std::shared_ptr<PreviewSettings> previewSettings);
    ProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback,
                std::shared_ptr<PreviewSettings> previewSettings, Options options);
    ~ProjectTree();
    ProjectTree(const ProjectTree&) = delete;
    ProjectTree& operator=(const ProjectTree&) = delete;

    // Main thread, every frame: releases finished save threads, runs save completions and
    // animates the load indicator.
    void update();

    // --- saving ----------------------------------------------------------------------------
    // How a save of the show's file ended, told on the main thread.
    struct SaveEnd {
        // The stamp of the file it wrote, taken as it wrote it; none when the target was not
        // replaced.
        std::optional<FileStamp> written;
        // Not replaced because the file was no longer the one `known` knew.
        bool changedOnDisk = false;
        // Not replaced because a later save of this copy had written the file already.
        bool superseded = false;
        // Not replaced because the file may not be written there: why, naming the file (it is
        // read-only; it is a link whose target's folder is missing). Empty otherwise.
        std::string refused;
    };
    using SaveSettled = std::function<void(const SaveEnd&)>;
    // With `known` (the target as this copy knows it), the target is replaced only while it is
    // still that file, looked at under the lock every copy takes just before the rename;
    // otherwise the save ends with `changedOnDisk`. False when no save was started (the same
    // unchanged show is being copied there already, or the save could not start); `settled` is
    // then never called.
    bool saveProject(const std::filesystem::path& path, SaveSettled settled = {},
                     std::shared_ptr<KnownFile> known = nullptr);
    // Save thread. False when the target was not replaced; onDone is queued only on success,
    // `settled` (when given) always, both for the next `update`. With `known`, the save with
    // `ticket` (KnownFile::startSave) replaces the target only as KnownFile::judge allows, and
    // ends that save.
    bool tSaveProject(const std::filesystem::path& target, const ProjectData& data, std::function<void()> onDone,
                      std::shared_ptr<KnownFile> known = nullptr, std::uint64_t ticket = 0, SaveSettled settled = {});
    ProjectData getProjectData();
    // Writes the bare document (extension forced to "ks3"); false when it was not written, and
    // `error` (when given) says why.
    static bool writeProjectJson(const std::filesystem::path& path, const ProjectData& data,
                                 std::error_code* error = nullptr);
    // Action 20: the bare document at a path the user picks.
    void saveWithDialog();
    void joinSaveThreads();
    // Waits for every save thread, then runs what their ends queued (the saved state, the title,
    // `settled`), and nothing else `update` would run. Main thread: the quit's first look.
    void finishSaves();
    // Queues a callback for the next `update`. Any thread.
    void postCompletion(std::function<void()> callback);

    void lockFile(const std::filesystem::path& path);
    void unlockFile(const std::filesystem::path& path);
    bool isFileBusy(const std::filesystem::path& path);
    // Saves building their archive; opens and imports wait while it is above 0.
    int getBuildingSaves() const { return buildingSaves.load(); }
    int getRunningSaves() const { return runningSaves.load(); }
    // Saves and autosaves that reached their file since the start.
    int getKeptSaves() const { return keptSaves.load(); }

    // --- autosave ---------------------------------------------------------------------------
    // Writes the show into the "autosave" folder under a stamped name with this run's id. Before,
    // keeps the nine newest of this run's autosaves and of those no run answers for any more;
    // the autosaves of copies running and of ended runs not yet offered back all stay.
    void autosave();
    // (label "HH:MM:SS   YYYY.MM.DD   name", path), newest first; empty without the folder.
    static std::vector<std::pair<std::string, std::string>> listAutosaves();
    // "name.ksp, autosaved YYYY.MM.DD at HH:MM:SS" from an autosave's file name (letters
    // outside ASCII as "?"); a name shorter than the stamp as it is.
    static std::string describeAutosave(const std::filesystem::path& file);
    // The "Autosave-" files directly in the folder, oldest first.
    static std::vector<std::string> listAutosaveFiles(const std::filesystem::path& folder);
    // The file name has an autosave's stamp; says nothing of where the file lies.
    static bool isAutosaveName(const std::filesystem::path& path);
    // An autosave: a file with an autosave's name directly in the "autosave" folder. A show of
    // the user's named like one, anywhere else, is a show like any other and keeps its name.
    static bool isAutosaveFile(const std::filesystem::path& path);
    // The stamped file name of an autosave of `project` taken at `when` by the run `run` (left
    // out when it is no run id); `repeat` above 1 numbers a run's further autosaves of that show
    // in the same second. Of an autosave (isAutosaveFile) it names the show that one was of.
    static std::string autosaveName(const std::filesystem::path& project, std::chrono::system_clock::time_point when,
                                    const std::string& run = {}, int repeat = 1);
    // The show's file name in an autosave's name, stamp and run dropped; other names as they are.
    static std::string autosaveShowName(const std::filesystem::path& path);
    // The same, but for a name that was shortened the whole name of the show's file, as the
    // autosave's note names it.
    static std::string autosaveShowTitle(const std::filesystem::path& file);
    // The run's id in an autosave's name; empty for older names.
    static std::string autosaveRunOf(const std::filesystem::path& path);
    // The run that took the autosave: from its name, else from its save note; empty when unknown.
    static std::string autosaveRun(const std::filesystem::path& file);
    // Runs on the save thread after each autosave that reached its file.
    void setAutosaveCallback(std::function<void()> callback) { autosaveCallback = std::move(callback); }
    // Queued like a save's end after each save or autosave that reached its file. Set before the
    // first save.
    void setWorkKeptCallback(std::function<void()> callback) { workKeptCallback = std::move(callback); }
    static constexpr size_t autosavePrefixLength = 29;

    // --- opening ---------------------------------------------------------------------------
    // Checks an archive from outside (checkProjectArchive) on a worker, under the loading
    // dialog, so that the window keeps drawing while a large document is read; `then` gets the
    // check on the main thread, in `update`, once the load has ended. A Cancel meanwhile drops
    // it. Refused (false, nothing changed) while a load runs.
    using CheckDone = std::function<void(std::shared_ptr<ArchiveCheck>)>;
    bool checkArchive(const std::filesystem::path& path, bool needShow, CheckDone then);
    // How an open ended, told to its caller in the completion on the main thread. Failed: the
    // reading broke off; Changed: the reader had to change the show to load it. Either way the
    // show that was read stands, untitled and unsaved.
    enum class OpenResult { Opened, Failed, Changed, Cancelled };
    using OpenDone = std::function<void(OpenResult)>;
    // Starts the open on a worker and returns; the show must have been reset. Refused (false,
    // nothing changed) while another open or import runs. With `checked` (the archive's check,
    // made before the reset) the worker reads that document instead of parsing its own.
    bool openProject(const std::filesystem::path& path, OpenDone onDone = {},
                     std::shared_ptr<const ArchiveCheck> checked = nullptr);
    // The open thread; catches everything and always ends in state 5 or 7.
    void tOpenProject(const std::filesystem::path& path, std::shared_ptr<const ArchiveCheck> checked = nullptr);
    // Runs `action`, which gives up the show, once no save runs: a save reads the show's files
    // until it ends. Meanwhile the loading dialog says that the save is awaited; its Cancel drops
    // the action. No load runs meanwhile (one asked for is refused with `waitForSavesText`), and
    // the show is not held: the saves that end judge it as it is. Refused with a status message
    // while a load runs, or while another action waits for the saves. Main thread.
    void runAfterSaves(std::function<void()> action);
    // An action waits for the running saves (runAfterSaves). Main thread.
    bool isAwaitingSaves() const { return static_cast<bool>(afterSaves); }
    // Runs `action` now when no load runs and no action waits for the saves, else at the first
    // update after the running load, or the wait, ended (whatever its end). Main thread.
    void runAfterLoad(std::function<void()> action);
    // The running load opens a show (its archive's check, then its reading): the show on screen
    // is given up for it, and the undo history starts again once it is read. Main thread.
    bool isOpenRunning() const { return loadRunning && opening; }
    static inline const std::string waitForSavesText = "Wait until the running save has ended";
    // Any thread: queues the warning for a format above 5; `update` shows it.
    void showNewerVersionWarningDialog(const int& formatVersion);
    std::shared_ptr<LoadDialog> getLoadDialog() const { return loadDialog; }

    // --- importing -------------------------------------------------------------------------
    // Main thread: reads the other archive's document (on a worker, as checkArchive does) into
    // `importSelection` and shows the import dialog at a later `update`; nothing visible when it
    // offers nothing. False when a load runs (nothing changed then).
    bool importProject(const std::filesystem::path& path);
    void showImportDialog();
    // Main thread: starts the import thread on the ticked selection.
    void importAfterSelection();
    // The import thread; catches everything and always ends in state 5 or 6.
    void tImportAfterSelection();
    // The total of the progress bar: pictures and the elements of the chosen groups.
    void countImportItems();
    // The filters of the imported document over the groups just added.
    void importFilters();
    ImportSelection importSelection;

    // --- the document ------------------------------------------------------------------------
    static fw::JsonTree projectToJson(const ProjectData& data);
    static fw::JsonTree trackGroupsToJson(const std::vector<TrackGroupRef>& groups);
    static fw::JsonTree elementToJson(const AbstractElement& element);
    static fw::JsonTree imagesToJson(const std::vector<Image>& images);
    static fw::JsonTree musicToJson(const ProjectData& data);
    static fw::JsonTree videoToJson(const ProjectData& data);
    static fw::JsonTree solutionToJson(const ProjectData& data);
    static fw::JsonTree markersToJson(const std::vector<Marker>& markers);

    // Readers, on the open or import thread: the document is read into records first
    // (DocumentRecords.h), then applied; each change to the show holds the project guard. A
    // missing required key throws the JSON tree's child-not-found error where the records say.
    void readDocument(const fw::JsonTree& root, const std::filesystem::path& folder);
    void loadImages(const RecordList<ImageEntry>& images, const std::filesystem::path& folder);
    // The show's music, asked of the media hub: by an opened show or by an import (an edit).
    void loadMusic(const MediaRecord& music, MediaOrigin origin);
    void loadVideo(const MediaRecord& video);
    void countProjectItems(const DocumentRecords& records);
    void loadTrackGroups(const RecordList<GroupRecord>& groups, bool readAll, int formatVersion);
    void loadTracks(const RecordList<OlderTrackRecord>& tracks, bool readAll, int formatVersion);
    void loadElement(const ElementRecord& element, const std::shared_ptr<Track>& track, int formatVersion);
    void loadFilters(const DocumentRecords& records);
    void loadSolution(const SolutionRecord& solution);
    void loadMarkers(const RecordList<int>& markers);

    std::shared_ptr<LoadControl> getLoadControl() const { return loadControl; }
    const std::map<int, int>& getDocumentImages() const { return documentImages; }

    // Holds the project guard for a handler while an open or import runs.
    class ScopedProjectLock {
    public:
        explicit ScopedProjectLock(std::shared_ptr<ProjectTree> tree);
        ~ScopedProjectLock();
        ScopedProjectLock(const ScopedProjectLock&) = delete;
        ScopedProjectLock& operator=(const ScopedProjectLock&) = delete;

    private:
        std::shared_ptr<ProjectTree> tree;
        bool locked = false;
    };

    std::recursive_mutex projectMutex;
    std::atomic<bool> loadRunning{false};
    // The window of a load that ended still shows over the show; it closes by itself at the next
    // update. Main thread.
    bool isLoadWindowClosing() const { return finishedDialog != nullptr; }

private:
    // Builds the archive for `target` in `folder`; throws on any failure.
    void buildArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                      const ProjectData& data, const std::filesystem::path& target);
    void addLoadProgress(const std::string& text);
    void resetLoadControl();
    // Asks a running open thread to stop and waits until it returned.
    void stopOpenWorker();
    // Resets the control, closes the loading dialog (with `showWhole`, at the next update, so
    // that it stays over the first drawing of the whole show) and clears `loadRunning`.
    void endLoad(bool showWhole);
    void closeFinishedDialog();
    // The status lines of `readNotes`.
    void tellReadNotes();
    void finishOpen();
    // Marks a load running and shows its dialog, in state 1; false, with a status message, while
    // another one runs.
    bool startLoad(const std::filesystem::path& path, const std::string& title);
    // The main thread's end of checkArchive.
    void finishCheck(const std::shared_ptr<ArchiveCheck>& check, const CheckDone& then);
    // The import's preparation once its archive was checked.
    void prepareImport(const std::filesystem::path& path, ArchiveCheck& check);
    void runCompletions();
    // Queues what a save's end tells for the next `update` (or finishSaves), ahead of other completions.
    void postSaveEnd(std::function<void()> callback);
    void runSaveEnds();
    // The step of `update` that runs the action waiting for the saves.
    void runWhenSavesEnded();
    void finishCancel();
    void finishImport();
    void presentNewerVersionWarnings();
    // The last step of `update`.
    void applyAutosaveRule();
    void pruneAutosaves(const std::filesystem::path& folder);
    // For an autosave, `autosaveSource` is the file of the show it keeps (empty for other saves);
    // `run` is the run that writes the archive, named in its note.
    bool startSaveThread(const std::filesystem::path& target, std::function<void()> onDone,
                         const std::string& autosaveSource = {}, const std::string& run = {},
                         SaveSettled settled = {}, std::shared_ptr<KnownFile> known = nullptr);
    // Reads the state; a requested cancel becomes 5 and true is returned.
    bool takeCancel();
    bool cancelRequested();

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<MediaPlayback> mediaPlayback;
    std::shared_ptr<PreviewSettings> previewSettings;
    Options options;
    std::shared_ptr<LoadControl> loadControl = std::make_shared<LoadControl>();
    // Stored picture id -> id in the image store, filled by loadImages.
    std::map<int, int> documentImages;
    // Filled by the readers on the open or import thread.
    ReadNotes readNotes;
    // Where the reading broke off and why, for the status line.
    std::string readFailure;

    std::vector<std::shared_ptr<std::thread>> saveThreads;
    std::atomic<int> runningSaves{0};
    std::atomic<int> keptSaves{0};
    std::atomic<int> buildingSaves{0};

    std::mutex fileRegistryMutex;
    std::map<std::filesystem::path, std::unique_ptr<std::mutex>> fileMutexes;
    std::map<std::filesystem::path, int> fileUseCounts;

    double autosaveStamp = 0.0;
    // The last autosave did not reach its file: the next one waits for the two minutes.
    bool autosaveFailed = false;
    // The change marks (Options::changeMark) of the saves and autosaves running. Main thread.
    std::multiset<std::uint64_t> runningMarks;
    // The change mark of the last save started to each file. Main thread.
    std::map<std::filesystem::path, std::uint64_t> startedMarks;
    // The autosaves this run wrote or is writing: a name is never taken twice.
    std::set<std::filesystem::path> autosavesTaken;
    std::function<void()> autosaveCallback;
    std::function<void()> workKeptCallback;
    std::shared_ptr<LoadDialog> loadDialog;
    // The dialog of a load that ended, closed at the next update.
    std::shared_ptr<LoadDialog> finishedDialog;
    OpenDone openDone;
    // Waits in `update` for the running saves to end.
    std::function<void()> afterSaves;
    // Wait in `update` for the running load to end.
    std::vector<std::function<void()>> afterLoad;
    // The user chose to open an archive whose reading stops: the failure is no news.
    bool failureForetold = false;
    // Open, import and archive-check threads still running (each uses this object until it
    // returns).
    std::atomic<int> workersRunning{0};
    // Set by the open thread when reading ended on an error.
    std::atomic<bool> openFailed{false};
    // Set by the import thread when it ended on an error.
    std::atomic<bool> importFailed{false};
    // Main thread: the running load is an import, whose selection and folder its end clears.
    bool importRunning = false;
    // Main thread: the running load opens a show (isOpenRunning).
    bool opening = false;
    static inline const std::string openingTitle = "Opening project";
    std::mutex warningMutex;
    std::vector<int> pendingWarnings;

    std::mutex completionMutex;
    std::vector<std::function<void()>> completions;
    std::vector<std::function<void()>> saveEnds;
};

} // namespace ks
