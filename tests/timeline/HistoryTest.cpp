// The undo ring against the real track list, its filters, layouts and image store; the window
// title is read back as the frame loop would show it.
#include "support/ShowFixture.h"
#include "support/TempDataDir.h"
#include "support/WavFiles.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "media/AudioFixtures.h"
#include "media/MediaFixtures.h"
#include "media/MediaPlayback.h"
#include "timeline/history/History.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

namespace {

bool titleUnsaved()
{
    const std::string title = composeWindowTitle();
    return title.ends_with(" (unsaved)");
}

// The texts the status line was given since the last call.
std::vector<std::string> statusTexts()
{
    std::vector<std::string> texts;
    for (const auto& m : takeStatusMessages())
        texts.push_back(m.text);
    return texts;
}

class HistoryTest : public ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        resetProjectGlobals();
        media = std::make_shared<MediaPlayback>();
        history = std::make_shared<History>();
        history->setup(list, media);
        history->showLoading = [this] { return loading; };
    }

    // One frame: the history's update, then the application's action dispatch.
    void frame()
    {
        history->update();
        if (takeAction(action::Redo))
            history->redoRequested = true;
        if (takeAction(action::Undo))
            history->undoRequested = true;
    }

    // A change the change check sees, stored in one frame.
    void changeEnd(int endMs)
    {
        showEndTime = endMs;
        postAction(action::ShowChanged);
        frame();
    }

    void undo()
    {
        postAction(action::Undo);
        frame();
        frame();
    }

    void redo()
    {
        postAction(action::Redo);
        frame();
        frame();
    }

    // An open as the project code does it: reset, the show read while a load runs, the read show
    // as the first step, and only then the project counts as saved.
    void openProject(double at)
    {
        history->reset();
        resetProjectGlobals();
        list->reset();
        loading = true;
        addPlainGroups("AB");
        postAction(action::ShowChanged);
        frame();
        loading = false;
        history->startFromShow();
        projectSaved = true;
        lastSaveTime = at;
        frame();
    }

    // A save of the show on screen that reached its file at `at`, as the project code records it.
    void saved(double at)
    {
        lastSaveTime = at;
        ASSERT_TRUE(history->saveReached(history->savePoint(), at));
        projectSaved = true;
        history->changedSteps = 0;
        composeWindowTitle();
    }

    // The hub serves its requests, then the history's frame.
    void mediaFrame()
    {
        media->update();
        frame();
    }

    bool loading = false;
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};

    std::shared_ptr<MediaPlayback> media;
    std::shared_ptr<History> history;
};

TEST_F(HistoryTest, theRingKeeps199StepsAndUndoWalksBackThroughThem)
{
    for (int i = 1; i <= 205; ++i)
        changeEnd(i);
    EXPECT_EQ(history->undoCount, 199);
    EXPECT_EQ(history->redoCount, 0);

    for (int i = 0; i < 199; ++i) {
        history->undoRequested = true;
        history->update();
    }
    EXPECT_EQ(showEndTime, 6);
    EXPECT_EQ(history->undoCount, 0);
    EXPECT_EQ(history->redoCount, 199);

    history->undoRequested = true;
    history->update();
    EXPECT_EQ(showEndTime, 6);
    EXPECT_FALSE(history->undoRequested);
}

TEST_F(HistoryTest, aChangeAfterUndoDropsTheRedoSide)
{
    changeEnd(100);
    changeEnd(200);
    undo();
    EXPECT_EQ(showEndTime, 100);
    changeEnd(300);
    redo();
    EXPECT_EQ(showEndTime, 300);
    EXPECT_EQ(history->redoCount, 0);
}

TEST_F(HistoryTest, requestsOfOneFrameRunStoreThenUndoThenRedo)
{
    changeEnd(100);
    changeEnd(200);
    const int step = history->currentStep;
    history->undoRequested = true;
    history->redoRequested = true;
    frame();
    EXPECT_EQ(history->currentStep, step);
    EXPECT_EQ(showEndTime, 200);

    // A change and an undo posted together: stored in that frame, undone in the next.
    showEndTime = 300;
    postAction(action::ShowChanged);
    postAction(action::Undo);
    frame();
    EXPECT_EQ(history->currentStep, step + 1);
    EXPECT_EQ(showEndTime, 300);
    frame();
    EXPECT_EQ(history->currentStep, step);
    EXPECT_EQ(showEndTime, 200);

    // The restore itself is no change: later frames store nothing.
    frame();
    frame();
    EXPECT_EQ(history->currentStep, step);
    EXPECT_EQ(history->redoCount, 1);
}

TEST_F(HistoryTest, undoRebuildsGroupsFiltersTheActiveFilterAndBothLayouts)
{
    addGroups({makeGroup("A", {{{0, 100}}}), makeGroup("B", {{{0, 50}}, {{200, 300}}}), makeGroup("C", {{}})});
    auto filter = filterOf("CA");
    list->setActiveFilter(filter);
    const std::string filterNames = namesOf(filter->groups);
    list->getTrackViewOptions(true).getItems()[1].params.mode = 2;
    filter->viewOptions.getItems()[0].params.flip = true;
    list->markChanged(true);
    frame();
    const auto mainLayout = list->getTrackViewOptions(true).getUiParams();
    const auto filterLayout = filter->viewOptions.getUiParams();

    named["B"]->getTracks()[1]->addElement(solid(400, 500), false);
    list->setActiveFilter(nullptr);
    list->removeFilter(filter);
    list->getTrackViewOptions(true).getItems()[1].params.mode = 0;
    list->markChanged(true);
    frame();

    undo();
    ASSERT_EQ(list->getFilters().size(), 1u);
    const auto restored = list->getActiveFilter();
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, filter);
    EXPECT_EQ(restored->name, filter->name);
    EXPECT_EQ(namesOf(restored->groups), filterNames);
    EXPECT_EQ(restored->viewOptions.getUiParams(), filterLayout);
    EXPECT_EQ(list->getTrackViewOptions(true).getUiParams(), mainLayout);
    EXPECT_EQ(namesOf(list->getGroups(true)), "ABC");
    const auto& b = list->getGroups(true)[1];
    ASSERT_EQ(b->getTrackCount(), 2u);
    EXPECT_EQ(spans(*b->getTracks()[1]), (std::vector<Span>{{200, 300}}));
    EXPECT_NE(b, named["B"]);
    ASSERT_EQ(spans(*b->getTracks()[0]), (std::vector<Span>{{0, 50}}));
    EXPECT_NE(b->getTracks()[0]->elements[0], named["B"]->getTracks()[0]->elements[0]) << "clones, not the old ones";
}

TEST_F(HistoryTest, aPurgedPictureReturnsWithItsStep)
{
    Image picture;
    picture.id = 4;
    picture.surface = std::make_shared<Surface>(2, 2, false);
    list->imageBuffer.setRecords({picture});
    changeEnd(100);

    list->imageBuffer.removeUnused({});
    changeEnd(200);
    EXPECT_EQ(list->imageBuffer.size(), 0u);

    undo();
    ASSERT_EQ(list->imageBuffer.size(), 1u);
    EXPECT_EQ(list->imageBuffer.getSurface(4), picture.surface);
}

TEST_F(HistoryTest, undoAndRedoAcrossAnOpenAndTwoSavesKeepTheTitleRight)
{
    openProject(10.0);
    EXPECT_FALSE(titleUnsaved());
    EXPECT_EQ(history->undoCount, 0);

    changeEnd(100);
    EXPECT_TRUE(titleUnsaved());
    undo();
    EXPECT_FALSE(titleUnsaved());
    EXPECT_EQ(showEndTime, 0);
    redo();
    EXPECT_TRUE(titleUnsaved());
    EXPECT_EQ(showEndTime, 100);

    // A save: the clock at its start, the saved mark at its end.
    lastSaveTime = 20.0;
    history->changedSteps = 0;
    projectSaved = true;
    changeEnd(200);
    EXPECT_TRUE(titleUnsaved());
    undo();
    EXPECT_FALSE(titleUnsaved());
    undo();
    EXPECT_TRUE(titleUnsaved()) << "the opened state no longer matches the file";

    // Undo stops at the opened show.
    undo();
    EXPECT_EQ(namesOf(list->getGroups(true)), "AB");
    EXPECT_EQ(showEndTime, 0);
    EXPECT_EQ(history->undoCount, 0);
}

// A read that is cancelled undoes back to the show from before it, however many frames and
// releases came while it read; nothing of the half-read show stays to redo.
TEST_F(HistoryTest, aCancelledReadUndoesBackToTheShowFromBeforeIt)
{
    addPlainGroups("XY");
    changeEnd(100);
    history->reset();
    resetProjectGlobals();
    list->reset();
    loading = true;
    addPlainGroups("A");
    postAction(action::ShowChanged);
    frame();
    history->requestStoreIfChanged();
    addPlainGroups("B");
    postAction(action::Undo);
    frame();
    frame();
    EXPECT_EQ(namesOf(list->getGroups(true)), "AB") << "no undo while the show is read";

    loading = false;
    frame();
    EXPECT_EQ(namesOf(list->getGroups(true)), "XY");
    EXPECT_EQ(showEndTime, 100);
    EXPECT_EQ(history->redoCount, 0);
    redo();
    undo();
    EXPECT_EQ(namesOf(list->getGroups(true)), "XY");
}

TEST_F(HistoryTest, resetAfterStartUpLeavesNothingToUndo)
{
    changeEnd(100);
    history->reset();
    EXPECT_EQ(history->undoCount, 0);
    EXPECT_EQ(history->changedSteps, 0);
    undo();
    EXPECT_EQ(showEndTime, 100);
}

TEST_F(HistoryTest, stepsWaitWhileAGestureHoldsElements)
{
    bool engaged = true;
    history->gestureEngaged = [&engaged] { return engaged; };
    const int step = history->currentStep;
    changeEnd(100);
    onStoreHistoryStep.call();
    postAction(action::Undo);
    frame();
    frame();
    EXPECT_EQ(history->currentStep, step);
    EXPECT_TRUE(history->storeRequested);

    // At the gesture's end one step is stored, a real change, and the waiting undo takes it back.
    engaged = false;
    frame();
    EXPECT_EQ(history->currentStep, step);
    EXPECT_EQ(history->redoCount, 1);
    EXPECT_EQ(history->changedStepsSinceReset, 1);
    EXPECT_EQ(showEndTime, 0);
}

TEST_F(HistoryTest, layoutEditsCountAsChangesAndSelectionStepsDoNot)
{
    openProject(10.0);
    const int changed = history->changedSteps;

    list->markChanged(false);
    frame();
    EXPECT_EQ(history->changedSteps, changed);
    EXPECT_FALSE(titleUnsaved());

    onStoreHistoryStep.call();
    EXPECT_EQ(history->changedSteps, changed);
    EXPECT_FALSE(titleUnsaved());

    list->getTrackViewOptions(true).getItems()[0].params.position = {0.5f, 0.5f};
    onStoreHistoryStep.call();
    EXPECT_EQ(history->changedSteps, changed + 1);
    EXPECT_TRUE(titleUnsaved());

    undo();
    EXPECT_EQ(list->getTrackViewOptions(true).getItems()[0].params.position, vec2(0.0f, 0.0f));
}

TEST_F(HistoryTest, mediaOffsetEditsAreUndoneWithoutMarkingTheProjectUnsaved)
{
    openProject(10.0);
    const int changed = history->changedSteps;

    // The option panels store the offsets' edits through the store queue.
    media->getAudioPlayer().offset = 3000;
    media->getVideoPlayer().offset = -500;
    onStoreHistoryStep.call();
    EXPECT_EQ(history->getStep(history->currentStep).audioOffset, 3000);
    EXPECT_EQ(history->getStep(history->currentStep).videoOffset, -500);
    EXPECT_EQ(history->changedSteps, changed);
    EXPECT_FALSE(titleUnsaved());

    media->getAudioPlayer().offset = 4000;
    onStoreHistoryStep.call();
    undo();
    EXPECT_EQ(media->getAudioPlayer().offset, 3000);
    EXPECT_EQ(media->getVideoPlayer().offset, -500);
    undo();
    EXPECT_EQ(media->getAudioPlayer().offset, 0);
    EXPECT_EQ(media->getVideoPlayer().offset, 0);
    redo();
    EXPECT_EQ(media->getAudioPlayer().offset, 3000);
}

// A save or autosave takes the change mark with its snapshot; once it reached its file only the
// changes stored after that mark stay counted. Saves may end in any order, and the end of one
// from before a new show (an open) takes nothing of the new show's changes.
TEST_F(HistoryTest, aSaveThatReachedItsFileLeavesCountedOnlyTheChangesMadeAfterItsSnapshot)
{
    openProject(10.0);
    ASSERT_EQ(history->changedSteps, 0);
    changeEnd(200);
    changeEnd(300);
    ASSERT_EQ(history->changedSteps, 2);
    const std::uint64_t first = history->changeMark();
    changeEnd(400);
    const std::uint64_t second = history->changeMark();
    changeEnd(500);
    ASSERT_EQ(history->changedSteps, 4);

    history->keptInFile(second);
    EXPECT_EQ(history->changedSteps, 1);
    history->keptInFile(first);
    EXPECT_EQ(history->changedSteps, 1) << "an earlier snapshot ending later";
    history->keptInFile(history->changeMark());
    EXPECT_EQ(history->changedSteps, 0);

    changeEnd(600);
    const std::uint64_t beforeOpen = history->changeMark();
    openProject(20.0);
    changeEnd(700);
    history->keptInFile(beforeOpen);
    EXPECT_EQ(history->changedSteps, 1) << "the opened show's change";
}

TEST_F(HistoryTest, everyChangeOfANewProjectMarksItFromTheFirstOn)
{
    // A new project over a show: the new show is the first step and counts as saved until it
    // changes.
    addPlainGroups("AB");
    changeEnd(100);
    history->reset();
    resetProjectGlobals();
    list->reset();
    history->startFromShow();
    projectSaved = true;
    lastSaveTime = 0.0;
    frame();
    EXPECT_FALSE(titleUnsaved());

    addPlainGroups("C");
    postAction(action::ShowChanged);
    frame();
    EXPECT_TRUE(titleUnsaved()) << "the first change of the new show";
    EXPECT_EQ(history->changedSteps, 1);

    // Undo reaches the new show, saved again, and no further.
    undo();
    EXPECT_TRUE(list->getGroups(true).empty());
    EXPECT_FALSE(titleUnsaved());
    undo();
    EXPECT_TRUE(list->getGroups(true).empty());
    EXPECT_EQ(showEndTime, 0);
}

TEST_F(HistoryTest, aChangeSeenWhileAStepWaitsBelongsToThatStep)
{
    addPlainGroups("AB");
    changeEnd(100);
    projectSaved = true;
    const int step = history->currentStep;

    // A key release asks for a step for a selection; in the same frame the show changes and
    // action 30 asks again before the step is stored.
    list->markChanged(false);
    history->requestStoreIfChanged();
    showEndTime = 200;
    postAction(action::ShowChanged);
    frame();
    EXPECT_EQ(history->currentStep, step + 1);
    EXPECT_TRUE(titleUnsaved()) << "the step holds a change of the show";

    // The next release finds nothing left over, so one undo takes the change back.
    history->requestStoreIfChanged();
    postAction(action::Undo);
    frame();
    frame();
    EXPECT_EQ(history->currentStep, step);
    EXPECT_EQ(showEndTime, 100);
}

// Loading, replacing or removing the music or the video is a step that changes the show: unsaved,
// counted for the autosave. Undo and redo leave the files that play and say so, and an edit from
// before the change stays until the next undo.
TEST_F(HistoryTest, aChangeOfTheMusicOrVideoIsAStepThatUndoLeavesAndTells)
{
    test::TempDataDir dir;
    const auto a = test::writeWav(dir.root() / "a.wav", 8000, 1);
    const auto b = test::writeWav(dir.root() / "b.wav", 8000, 1);
    const auto clip = test::media("video-silent.mp4");
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string music;
        std::string video;
        std::vector<std::string> undone;
        std::vector<std::string> redone;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"music loaded", [&] { media->requestAudioLoad(a.string(), false, 0, false, 1.0f, 100.0f); }, "a.wav", "",
         {History::musicNotUndone}, none},
        {"music replaced", [&] { media->requestAudioLoad(b.string(), false, 0, false, 1.0f, 100.0f); }, "b.wav", "",
         {History::musicNotUndone}, none},
        {"music removed", [&] { media->clearAudio(); }, "", "", {History::musicNotUndone}, none},
        {"video loaded", [&] { media->requestVideoLoad(clip.string(), false, 0, false, false, 1.0f, 100.0f); }, "",
         "video-silent.mp4", {History::videoNotUndone}, none},
        {"video removed", [&] { media->clearVideo(); }, "", "", {History::videoNotUndone}, none},
    };
    openProject(10.0);
    // Longer than the music: its length moves nothing.
    changeEnd(5000);
    double at = 20.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changeEnd(showEndTime + 100);
        const int edited = showEndTime;
        saved(at += 10.0);
        statusTexts();

        c.change();
        mediaFrame();
        EXPECT_EQ(media->musicFile().filename(), c.music);
        EXPECT_EQ(media->videoFile().filename(), c.video);
        EXPECT_FALSE(projectSaved);
        EXPECT_TRUE(titleUnsaved());
        EXPECT_EQ(history->changedSteps, 1);

        // Right after: the change stays and is told, the edit before it stays.
        undo();
        EXPECT_EQ(statusTexts(), c.undone);
        EXPECT_EQ(showEndTime, edited);
        EXPECT_EQ(media->musicFile().filename(), c.music);
        EXPECT_EQ(media->videoFile().filename(), c.video);
        EXPECT_TRUE(titleUnsaved()) << "the file holds the files from before";
        redo();
        EXPECT_EQ(statusTexts(), c.redone);
        EXPECT_TRUE(titleUnsaved());
        EXPECT_EQ(showEndTime, edited);
    }
    // Further back, undo takes the edit before the last change, then the one before that, each
    // time saying that the video stays removed.
    undo();
    EXPECT_EQ(showEndTime, 5500);
    EXPECT_EQ(statusTexts(), std::vector<std::string>{History::videoNotUndone});
    undo();
    EXPECT_EQ(showEndTime, 5400);
    EXPECT_EQ(statusTexts(), std::vector<std::string>{History::videoNotUndone});
}

// The files an opened show brings belong to its first step, also when the hub serves them after
// the step was taken: the show stays saved and undo has nothing to take back. So does a new show
// whose reset removed the files.
TEST_F(HistoryTest, theFilesAnOpenedOrNewShowBringsAreItsFirstStep)
{
    test::TempDataDir dir;
    const auto a = test::writeWav(dir.root() / "a.wav", 8000, 1);
    media->requestAudioLoad(a.string(), false, 0, false, 1.0f, 100.0f);
    mediaFrame();
    for (const bool servedLate : {false, true}) {
        SCOPED_TRACE(servedLate ? "served after the read" : "served while read");
        history->reset();
        media->clearAudio();
        loading = true;
        media->requestAudioLoad(a.string(), false, 0, false, 1.0f, 100.0f, MediaOrigin::OpenedShow);
        if (!servedLate)
            mediaFrame();
        loading = false;
        history->startFromShow();
        projectSaved = true;
        lastSaveTime = 10.0;
        mediaFrame();
        mediaFrame();
        EXPECT_EQ(media->musicFile(), a);
        EXPECT_FALSE(titleUnsaved());
        EXPECT_EQ(history->changedSteps, 0);
        statusTexts();
        undo();
        EXPECT_EQ(history->undoCount, 0);
        EXPECT_FALSE(titleUnsaved());
        EXPECT_EQ(statusTexts(), std::vector<std::string>{});
    }

    // A new show: the reset removes the files, and the new show is saved as it is.
    history->reset();
    media->clearAudio();
    history->startFromShow();
    projectSaved = true;
    mediaFrame();
    EXPECT_TRUE(media->musicFile().empty());
    EXPECT_FALSE(titleUnsaved());
    EXPECT_EQ(history->changedSteps, 0);
}

// Music longer than the show moves its end out once read. That belongs to the music's step: one
// undo right after says the music stays, and the end stays where the music put it.
TEST_F(HistoryTest, theEndTheMusicMovesOutBelongsToItsStep)
{
    test::useDevices({{"Speakers", "spk", 48000}}, "spk");
    test::TempDataDir dir;
    const auto song = test::writeWav(dir.root() / "song.wav", 8000, 1, 7.5);
    openProject(10.0);
    changeEnd(2000);
    saved(20.0);
    statusTexts();

    media->requestAudioLoad(song.string(), false, 0, false, 1.0f, 100.0f);
    ASSERT_TRUE(test::waitFor([&] {
        mediaFrame();
        return media->getAudioPlayer().getPlayerNode() != nullptr;
    }));
    EXPECT_EQ(showEndTime, 7000);
    // The change check of the next releases finds nothing of its own.
    postAction(action::ShowChanged);
    mediaFrame();
    const int step = history->currentStep;
    EXPECT_EQ(history->changedSteps, 2);

    undo();
    EXPECT_EQ(history->currentStep, step - 1);
    EXPECT_EQ(statusTexts(), std::vector<std::string>{History::musicNotUndone});
    EXPECT_EQ(showEndTime, 7000);
    EXPECT_TRUE(titleUnsaved());
    undo();
    EXPECT_EQ(showEndTime, 7000) << "the music still plays that long";
}

} // namespace

} // namespace ks::test
