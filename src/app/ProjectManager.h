#pragma once
// The file commands of the project: New, Open (archive or older file), Open Autosave and the
// restore offer at start, Save and Save As, and the exit. It asks before the show is thrown away,
// picks the reader by the exact extension, asks for a file name where Save must, and keeps the
// bookkeeping: the current path, the saved and untitled flags, the dialog folders, the recent
// list and the settings file. A restored autosave is the unsaved show of the file it was taken
// of, and the restore is offered at start only when no save of that show came after it. An
// archive is checked before the show is reset: one that cannot be read leaves the open project
// as it was. An open's bookkeeping waits for the read: a file that read only in part, or that
// the reader had to change, is never recorded, so no Save overwrites it. Save never replaces a
// file it may not know: one changed on disk since this copy opened or saved it (looked at again
// by the save just before it replaces the file), or one that may have been saved after the
// autosave the show was restored from; a question says why, and Save As follows. Save As asks
// before it replaces a file. Main thread.
#include "files/FileStamp.h"
#include "files/KnownFile.h"
#include "project/ProjectTree.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class ConfirmDialog;
class EndedRuns;
class History;
class LegacyProjectTree;
class Settings;
class TrackList;

class ProjectManager {
public:
    // A file chooser (start folder or file, extensions without the dot, the chooser's title);
    // empty when cancelled. The save chooser asks before it gives a file that exists.
    using Chooser = std::function<std::filesystem::path(const std::filesystem::path&, const std::vector<std::string>&,
                                                        const std::string&)>;
    struct Options {
        Chooser chooseOpenPath;
        Chooser chooseSavePath;
    };

    ProjectManager(std::shared_ptr<ProjectTree> projectTree, std::shared_ptr<LegacyProjectTree> legacyProjectTree,
                   std::shared_ptr<History> history, std::shared_ptr<Settings> settings,
                   std::shared_ptr<TrackList> trackList, std::function<void()> resetCallback);
    ProjectManager(std::shared_ptr<ProjectTree> projectTree, std::shared_ptr<LegacyProjectTree> legacyProjectTree,
                   std::shared_ptr<History> history, std::shared_ptr<Settings> settings,
                   std::shared_ptr<TrackList> trackList, std::function<void()> resetCallback, Options options);

    void newProject();
    void openWithDialog();
    void openProject(const std::filesystem::path& path);
    void openAutosave(const std::filesystem::path& path);
    // The restore offer (action 38): the newest autosave of each ended run, named with its show
    // and time (one question, or one list, newest first); also when a show was given at start,
    // asked once that show is read.
    // It lasts until it is answered: Restore holds the run restored, so that no other copy offers
    // it, and settles it once this run has kept its work (a save, an autosave, or the exit); Cancel
    // or Escape settles every run offered; a click beside the question does nothing, and a run
    // that ends before the answer, or before it kept the restored work, leaves the offer to the
    // next start. A run whose own save of its show came after its newest autosave is settled
    // unasked, and that show opens when nothing else is offered or open. (ProjectRestore.cpp)
    void openAutosave();
    // The runs that ended without their clean exit or with unsaved work, claimed at start
    // (files/RunMarks.h): only their autosaves are offered back. Those that took none are
    // settled at once. True when there is an autosave to offer. When they could not be told (the
    // claim's lock cannot be taken) an alert says so.
    bool setEndedRuns(std::shared_ptr<EndedRuns> runs);
    // What this run would lose if it ended now, for its mark (RunMark::note): the show's name
    // (empty when untitled) and since when it is unsaved; empty when nothing would be lost.
    static std::string unsavedWorkNote(bool unsaved, const std::string& showName, const std::string& since);
    // The alert after ended runs that took no autosave: what each lost since its last save; empty
    // when their notes say nothing was lost.
    static std::string lostWorkText(const std::vector<std::string>& notes);
    // Action 33: adds chosen parts of another archive to the show; no guard, no reset.
    void importWithDialog();
    void importProject(const std::filesystem::path& path);
    void save();
    void saveAs();
    void saveWithDialog(const std::filesystem::path& initialPath);
    // The file is replaced only while it is still the one this copy knows: as it opened or saved
    // it, or, with `accepted`, as the user agreed to replace it (none: no file there). Otherwise
    // the save stops and Save asks.
    void saveTo(const std::filesystem::path& path,
                std::optional<std::optional<FileStamp>> accepted = std::nullopt);
    // Waits for the saves running and takes their ends, then a last autosave of a show still
    // unsaved and worth keeping, waited for too; the runs restored here are then settled.
    void onExit();
    // A save or autosave of this run reached its file: the runs restored here are settled.
    void workKept();
    void setAutosaveCallback(std::function<void()> callback);

    static inline const std::string newProjectQuestion = "Any unsaved changes will be lost.\n\nCreate new project?";
    static inline const std::string openProjectQuestion = "Any unsaved changes will be lost.\n\nOpen project?";
    static inline const std::string restoreQuestion = "Choreon was closed without saving.\n\nRestore autosaved project?";
    // After the question, when several shows are offered.
    static inline const std::string restoreChoiceNote =
        " shows were left unsaved, the newest first. Those not restored now are offered again at the next start; "
        "Cancel offers none of them again.";
    // When the start could not tell which runs ended.
    static inline const std::string restoreUncheckedAlert =
        "Could not check for shows left unsaved by a run that ended: no restore is offered now.";
    static inline const std::string readPartQuestion = "Open what could be read as a new untitled show?";
    // After the reason Save gives for not writing the show's file.
    static inline const std::string saveElsewhereQuestion = "Choose where to save the show?";
    // Save or Save As while a project is being read.
    static inline const std::string saveWhileLoadingText = "Not saved: wait until the project is loaded";
    // Save pressed while the window of a load that ended still shows over the show it read.
    static inline const std::string unchangedSinceLoadText = "Not saved: nothing changed since the project was loaded";
    // Why Save, Undo or Redo did nothing while New, Open or Restore waits for a running save
    // ("Not saved: ...").
    static inline const std::string waitingForSaveText = "waiting for the running save to end";
    // Why Undo or Redo did nothing while a project is opened ("Not undone: ...").
    static inline const std::string undoAcrossOpenText = "an opened project starts a new undo history";
    static inline const std::string openTitle = "Open Project";
    static inline const std::string importTitle = "Import Project";
    static inline const std::string saveAsTitle = "Save Project As";

private:
    struct RestoreEntry {
        std::filesystem::path file;
        std::string run;
    };

    // True, with the reason on the status line, while a load runs or New, Open or Restore waits
    // for the running saves: there is no whole show of its own to save.
    bool refuseSaveWhileLoading();
    // Runs `action` at once when the project is saved, else after the user confirms.
    void guard(const std::string& text, const std::string& label, std::function<void()> action);
    // The flags and view of a new, saved, untitled project.
    void markNewProject();
    // The show on screen (new, opened or restored) is the first undo step: undo stops there.
    void startHistory();
    // `stamp`: the file as it was when its reading started.
    void recordOpened(const std::filesystem::path& path, std::optional<FileStamp> stamp);
    // From now on the show's file is `path` as `stamp` says it was (none: no file there).
    void knowShowFile(const std::filesystem::path& path, std::optional<FileStamp> stamp);
    void forgetShowFile();
    // Why Save must not write the show's file without asking; empty when it may.
    std::string whySaveAsks() const;
    // The question that says why, naming the file; its answer opens the Save As chooser on it.
    void askWhereToSave(const std::string& why);
    // Checks the archive on a worker, and only when it can be read resets the show and starts
    // the open (at a later update); otherwise an alert says what is wrong and the open project
    // stays as it was. An archive whose reading would stop on a bad value is opened only when
    // the user asks for what can be read. False when refused because a load runs.
    bool openArchive(const std::filesystem::path& path, ProjectTree::OpenDone onDone);
    // A read that failed: the show stays, under no name and unsaved, and the user is told.
    void markFailedOpen();
    // Opens an autosave as the unsaved show of the file it was taken of; `restored` runs once the
    // reading ended, with how it ended.
    void openAutosaveFile(const std::filesystem::path& path,
                          std::function<void(ProjectTree::OpenResult)> restored = {});
    // The question of the restore offer over `offered` (newest first).
    void askRestore(std::vector<RestoreEntry> offered);
    // Restores the autosave, after the load that runs, if any.
    void restoreAutosave(const RestoreEntry& entry);
    // The show's own file when the run that took this autosave saved it there afterwards; none
    // otherwise, also when another run saved it later (its save holds none of this run's work).
    static std::optional<std::filesystem::path> savedSinceAutosave(const std::filesystem::path& autosave);

    std::function<void()> resetCallback;
    std::shared_ptr<ProjectTree> projectTree;
    std::shared_ptr<LegacyProjectTree> legacyProjectTree;
    std::shared_ptr<History> history;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<TrackList> trackList;
    Options options;
    std::shared_ptr<EndedRuns> endedRuns;
    // The newest autosave of each ended run, newest first, until the offer is made.
    std::vector<RestoreEntry> restoreOffer;
    // Runs whose autosave was restored here, settled once this run keeps its work.
    std::vector<std::string> restoredRuns;

    // The show's file as this copy knows it; none while the show has no file of its own.
    std::shared_ptr<KnownFile> showFile;
    // The question asked by askWhereToSave while it is open.
    std::weak_ptr<ConfirmDialog> saveQuestion;
    // Set when a restored autosave is older than its file's last save, or that cannot be told,
    // and when a save found the file changed: the next Save asks, and says this.
    std::string saveMustAsk;
    // Save completions may be run after this manager is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace ks
