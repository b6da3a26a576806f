#pragma once
// Undo and redo of the whole show: after every change a complete snapshot goes into a ring of
// 200 slots made at construction; undo and redo rebuild the show from another slot. Slots
// remember that they matched the project file, so undoing back to one marks the project saved
// again.
//
// Requests: action 30 and the application's mouse-up and key-up handlers ask for a step when the
// change check sees a change (storeRequested); onStoreHistoryStep stores one at once; the
// application turns actions 90 and 52 into undoRequested and redoRequested. Each update stores,
// then undoes, then redoes. While a timeline gesture holds elements out of their tracks, or a
// project is read into the show, no step is stored, undone or redone: requests wait for the end.
//
// A show that is opened (or new) is the ring's first step: undo stops there. While it is read,
// the ring's first step is the show from before, so that a cancelled read undoes back to it.
//
// The music and video files are not kept in the steps, only their names: an edit that loads,
// replaces or removes either is a step that changes the show (the title says unsaved, the
// autosave counts it), and the end a file moves out once read joins that step; the files an
// opened show brings are part of its first step. Undo and redo leave the files that play as they
// are and say so on the status line when they undo such a step or go to a step that had other
// files; the end of the show stays where those files moved it.
// Main thread only.
#include "timeline/history/HistoryStep.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ks {

class MediaPlayback;
class TrackList;

class History {
public:
    History();

    // Captures the show into slot 0, the base step. Without media playback the offsets stay 0.
    void setup(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback);
    void update();
    // Asks for a step when the change check sees a change (action 30, mouse and key releases).
    void requestStoreIfChanged();
    void store();
    void undo();
    void redo();
    // Starts the ring again from the show of the moment, which an undo brings back until
    // startFromShow or a stored step (the way back from a cancelled open).
    void reset();
    // Starts the ring again with the show on screen as its first step, nothing to undo before it:
    // the show just opened, restored or made new.
    void startFromShow();
    // Stores a step now when the show changed since the last one, so that the current step is
    // the show on screen (before an import changes it).
    void storePending();
    // Puts the show back to the current step without moving in the ring (a cancelled import's
    // part goes); the saved state stays, or becomes saved when a save holds that step.
    void revertToCurrent();

    // The step a save's snapshot holds: a change not stored yet is stored first; the current
    // step's serial, or 0 when the show on screen may differ from it (a gesture or a read under way).
    std::uint64_t savePoint();
    // A save started at `saveTime` (lastSaveTime) wrote the show of `point`: true when that step
    // is still the show on screen, which is then what the file holds. Otherwise the step, when
    // still in the ring, keeps the save, so that undoing back to it shows the show saved.
    bool saveReached(std::uint64_t point, double saveTime);

    // The status line's words when an undo or redo leaves the music or the video as it is.
    static constexpr const char* musicNotUndone = "Music changes are not undone.";
    static constexpr const char* videoNotUndone = "Video changes are not undone.";
    static constexpr const char* mediaNotUndone = "Music and video changes are not undone.";
    static constexpr const char* musicNotRedone = "Music changes are not redone.";
    static constexpr const char* videoNotRedone = "Video changes are not redone.";
    static constexpr const char* mediaNotRedone = "Music and video changes are not redone.";

    // Steps with a real change that no save or autosave that reached its file holds.
    int changedSteps = 0;
    // Counts every step with a real change stored so far, and never goes back: a save takes it
    // with its snapshot.
    std::uint64_t changeMark() const { return changesStored; }
    // A save or autosave whose snapshot was taken at `mark` reached its file: only the changes
    // stored since stay counted (fewer when a later save's end took them already).
    void keptInFile(std::uint64_t mark);
    int changedStepsSinceReset = 0;
    int currentStep = 0;
    int undoCount = 0;
    int redoCount = 0;
    bool storeRequested = false;
    bool redoRequested = false;
    bool undoRequested = false;
    // Run after every restore.
    std::function<void()> callbackRestored;
    // Run when the ring starts from a show just opened, restored or made new.
    std::function<void()> callbackStarted;
    // Whether a timeline gesture holds elements out of their tracks; steps wait while it does.
    std::function<bool()> gestureEngaged;
    // Whether a project is being read into the show; steps, undo and redo wait while it is.
    std::function<bool()> showLoading;

    static constexpr int maxSteps = 200;
    const HistoryStep& getStep(int index) const { return steps[static_cast<size_t>(index)]; }

private:
    // Which of the files that play differ from a step's.
    struct KeptFiles {
        bool music = false;
        bool video = false;
    };

    void capture(HistoryStep& step);
    // Rebuilds the show from the current step; the files that play stay, and those that differ
    // from the step's are returned. The step then holds them and the end they keep.
    KeptFiles restore();
    // Tells on the status line which files an undo (or a redo) left as they are.
    static void tellFilesKept(KeptFiles kept, bool undone);
    // Takes the media hub's changes of its files: an edit's is stored as a step of its own, an
    // opened show's joins the current step; a show's end moved by a file just read joins the
    // step of that file.
    void takeMediaChanges();

    // Runs the change check; true when it saw any change, the show's own or the selection's.
    bool takeChanges();
    // Whether a layout differs from the one in the slot before: edits the change check misses.
    bool layoutChanged(const HistoryStep& step, const HistoryStep& before) const;
    // A gesture or a read holds the show: nothing is stored or restored now.
    bool held() const;
    void clearRing();

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<MediaPlayback> mediaPlayback;
    std::vector<HistoryStep> steps;
    // A change check since the last step saw the show itself change.
    bool showChangePending = false;
    // The current slot is the base of a reset: the show from before a new or opened project.
    bool resetBaseCurrent = false;
    // Every step with a real change stored so far (changeMark).
    std::uint64_t changesStored = 0;
    // The serial of the next capture.
    std::uint64_t nextSerial = 1;
    // The serial of the step a change of the music or video file made last; 0 when none.
    std::uint64_t mediaStepSerial = 0;
    // The store listener holds this weakly: the global queue may outlive the history.
    std::shared_ptr<History*> self;
};

} // namespace ks
