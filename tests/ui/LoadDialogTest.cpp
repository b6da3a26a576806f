/*
 * Checks a LoadDialog against the LoadControl record it shares with a worker: status line,
 * cancelling, swallowed input and progress bar. fromWorker() changes the record from another
 * thread, and a following frame() or update() lets the interface pick the change up, so
 * expectations on the display come after both steps. Cancelling runs the other way: the press
 * writes state 4 into the record and the next frame shows it.
 */
#include "DialogFixture.h"

#include "core/Actions.h"
#include "core/LoadControl.h"
#include "draw/Draw.h"
#include "ui/Button.h"
#include "ui/LoadDialog.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks {
namespace {

using test::keyPress;

// The project worker's side: every write under the record's mutex, from another thread.
void fromWorker(LoadControl& control, int state, int dots, int done, int total, const std::string& text = "")
{
    // Capturing by reference is sound only because the thread is joined before this function
    // returns.
    std::thread worker([&] {
        std::lock_guard lock(control.mutex);
        control.state = state;
        control.dots = dots;
        control.done = done;
        control.total = total;
        control.text = text;
    });
    // Once joined, the whole write is visible to the caller, so no test depends on timing.
    worker.join();
}

class LoadDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // A fatal failure in the base SetUp() only leaves that function, so it has to be asked for
        // here before a dialog is built.
        if (HasFatalFailure())
            return;
        dialog = std::make_shared<LoadDialog>(control, LoadDialog::Format{"Loading Project"});
        dialog->show();
    }

    // Held by the test and handed to the dialog, so both sides work on one record. It exists
    // before SetUp() runs.
    std::shared_ptr<LoadControl> control = std::make_shared<LoadControl>();
    std::shared_ptr<LoadDialog> dialog;
};

TEST_F(LoadDialogTest, statusLineFollowsStateAndDots)
{
    const std::string dots[] = {"", ".", "..", "..."};
    for (int n = 0; n < 4; ++n) {
        fromWorker(*control, 1, n, 0, 0);
        frame();
        EXPECT_EQ(dialog->indicator->statusText, "Loading project file" + dots[n]);
    }
    // State 2 shows the worker's own text and ignores the dots: with dots at 3, nothing is added
    // to "Loading track: Intro".
    fromWorker(*control, 2, 3, 1, 4, "Loading track: Intro");
    frame();
    EXPECT_EQ(dialog->indicator->statusText, "Loading track: Intro");
}

TEST_F(LoadDialogTest, cancelAsksTheWorkerAndKeepsTheDialogOpen)
{
    fromWorker(*control, 1, 2, 0, 10);
    auto list = frame();
    std::shared_ptr<Button> cancel;
    // Keeps the last Button it meets, which is Cancel only as long as the window has no other
    // button.
    for (const auto& c : dialog->windows.front()->activeContent->components)
        if (auto b = std::dynamic_pointer_cast<Button>(c))
            cancel = b;
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->rect.x2, dialog->rect.x2 - 35);
    EXPECT_EQ(cancel->rect.y2, dialog->rect.y2 - 20);
    auto press = test::leftPressAt(static_cast<int>(cancel->rect.getCenter().x), static_cast<int>(cancel->rect.getCenter().y));
    Dialog::mouseDownAll(list, press);
    {
        // The inner block gives the mutex back before the next frame(), in which the dialog looks
        // at the record again.
        std::lock_guard lock(control->mutex);
        EXPECT_EQ(control->state, 4);
    }
    list = frame();
    // The two dots come from the count the worker wrote above; cancelling changes the state and
    // leaves that count alone.
    EXPECT_EQ(dialog->indicator->statusText, "Canceling..");
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(list.size(), 1u);
}

// A press after the worker's final state must leave it, or its completion would never run.
TEST_F(LoadDialogTest, cancelActsOnlyWhileTheWorkerRuns)
{
    // Pairs of the state before the press and the state expected after it: 1, 2 and 3 turn into 4,
    // the others stay. One dialog serves all the passes, so fromWorker() first overwrites the 4
    // left by the pass before.
    for (auto [state, after] : std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {5, 5}, {6, 6}, {7, 7}, {0, 0}}) {
        fromWorker(*control, state, 0, 0, 10);
        auto list = frame();
        std::shared_ptr<Button> cancel;
        for (const auto& c : dialog->windows.front()->activeContent->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c))
                cancel = b;
        ASSERT_TRUE(cancel);
        auto press = test::leftPressAt(static_cast<int>(cancel->rect.getCenter().x), static_cast<int>(cancel->rect.getCenter().y));
        Dialog::mouseDownAll(list, press);
        // Held to the end of the pass and released before the next fromWorker(), whose thread
        // would otherwise wait for it while this one waits in join().
        std::lock_guard lock(control->mutex);
        EXPECT_EQ(control->state, after) << "from state " << state;
    }
}

TEST_F(LoadDialogTest, escapePressesOutsideAndKeysAreSwallowed)
{
    auto list = frame();
    auto escape = keyPress(fw::key::Escape);
    auto letter = keyPress('a', 0, U'a');
    auto outside = test::leftPressAt(2, 2);
    Dialog::keyDownAll(list, escape);
    Dialog::keyDownAll(list, letter);
    Dialog::mouseDownAll(list, outside);
    EXPECT_TRUE(escape.isHandled());
    EXPECT_TRUE(letter.isHandled());
    EXPECT_TRUE(outside.isHandled());
    EXPECT_TRUE(dialog->isOpen());
    // Being handled is not enough: the swallowed keys must not have queued an action either.
    EXPECT_TRUE(pendingActions().empty());
    // Only the owner closes it, and then it leaves the list.
    dialog->close();
    EXPECT_TRUE(frame().empty());
}

TEST_F(LoadDialogTest, barShowsDoneOverTotalAndTheStatusFitsIt)
{
    Rectf area(0, 0, 64, 64);
    // A free-standing indicator, so update() is called by hand here instead of through frame().
    LoadIndicator indicator(area, area, vec2(0), control);
    ASSERT_EQ(indicator.barRect, Rectf(0, 27, 64, 30));
    struct Case {
        int done, total;
        float progress;
        bool filled;
    };
    // A total of 0 gives progress 0 whatever is done, so 5 of 0 never turns into a division by
    // zero; 10 of 10 gives exactly 1.
    for (Case c : {Case{0, 0, 0.0f, false}, Case{5, 0, 0.0f, false}, Case{10, 10, 1.0f, true}}) {
        fromWorker(*control, 2, 0, c.done, c.total, "x");
        indicator.update();
        EXPECT_EQ(indicator.progress, c.progress);
        setTarget(ivec2(64, 64));
        indicator.draw();
        // Two pixels from the bar's right end, so it takes the fill colour only when the bar is
        // practically full.
        const ColorA8u right = render().getPixel(ivec2(62, 28));
        if (c.filled)
            EXPECT_EQ(right, ColorA8u(0, 122, 203, 255)) << c.done << "/" << c.total;
        else
            EXPECT_EQ(right, ColorA8u(20, 20, 20, 255)) << c.done << "/" << c.total;
    }

    fromWorker(*control, 2, 0, 1, 2, "Image: 1 of 2  a_very_long_picture_name_from_the_archive.png");
    indicator.update();
    // The 64 pixel limit includes the closing dots, not just the text kept in front of them.
    const std::string shown = indicator.shownStatus();
    EXPECT_TRUE(shown.ends_with("...")) << shown;
    EXPECT_LE(Draw::textWidth(shown, 13.0f).x, 64.0f);
}

} // namespace
} // namespace ks
