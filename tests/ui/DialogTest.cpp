/*
 * Tests the base dialog: its rectangle, the order in which stacked dialogs receive events, the
 * ways of closing, removal from the list, and drawing. Events are sent to the list that frame()
 * returned, newest dialog first. A probe component inside a dialog's window shows whether a press
 * was passed on and whether it had already been handled. Closing and removal are separate steps: a
 * closed dialog can remain in the list and be reopened, while one that disposes of itself is gone
 * at the next frame.
 */
#include "DialogFixture.h"

#include "core/Actions.h"
#include "core/LoadControl.h"
#include "ui/ConfirmDialog.h"
#include "ui/LoadDialog.h"

#include <memory>
#include <string>

namespace ks {
namespace {

using test::keyPress;

// Records every press the dialog's windows pass on, and whether it arrived already handled.
class PressProbe : public UiComponent {
public:
    using UiComponent::UiComponent;
    // Leaves the event unhandled, so the probe does not affect what the dialogs do with it.
    void mouseDown(fw::MouseEvent& event) override
    {
        ++presses;
        arrivedHandled = event.isHandled();
    }
    int presses = 0;
    bool arrivedHandled = false;
};

struct ProbedDialog {
    std::shared_ptr<Dialog> dialog;
    std::shared_ptr<PressProbe> probe;
};

// Builds the chain a press travels, from dialog to window to page to probe, without showing the
// dialog. The tests call show() themselves, because that order decides which dialog is newest.
ProbedDialog makeProbed()
{
    auto dialog = std::make_shared<Dialog>(Dialog::Format());
    auto window = std::make_shared<SimpleWindow>(dialog->rect);
    dialog->windows.push_back(window);
    auto page = std::make_shared<Content>(window->contentRect, window->viewRect);
    window->addContent(page);
    auto probe = std::make_shared<PressProbe>(page->contentRect, page->contentRect);
    // Put straight into the component list, without the stacking that addComponent() does. The
    // probe has no layout of its own to test.
    page->components.push_back(probe);
    return {dialog, probe};
}

class DialogTest : public test::DialogFixture {};

TEST_F(DialogTest, rectangleFollowsTheWindowWithItsMinimumWinning)
{
    struct Case {
        ivec2 window;
        int kind;  // 0 default format, 1 confirm dialog, 2 load dialog
        Rectf expected;
    };
    // By default a dialog takes half the window, centred: 640 x 400 in 1280 x 800. In 350 x 200
    // that half would be 175 x 100, so the minimum of 400 x 300 wins and the rectangle runs past
    // the window, from 175 - 200 = -25 and 100 - 150 = -50.
    const Case cases[] = {
        {{1280, 800}, 0, Rectf(320, 200, 960, 600)},
        {{350, 200}, 0, Rectf(-25, -50, 375, 250)},
        {{1280, 800}, 1, Rectf(490, 325, 790, 475)},
        {{1280, 800}, 2, Rectf(440, 325, 840, 475)},
    };
    for (const Case& c : cases) {
        // The window is resized before the dialog is made, and the rectangle is read without any
        // update, so it has to be right from construction.
        app->setWindowSize(c.window);
        ASSERT_EQ(app->getWindowSize(), c.window);
        std::shared_ptr<Dialog> d;
        if (c.kind == 0)
            d = std::make_shared<Dialog>(Dialog::Format());
        else if (c.kind == 1)
            d = std::make_shared<ConfirmDialog>("Sure?", Dialog::Format());
        else
            d = std::make_shared<LoadDialog>(std::make_shared<LoadControl>(), LoadDialog::Format{"Loading Project"});
        EXPECT_EQ(d->rect, c.expected) << "kind " << c.kind << " in " << c.window.x << " x " << c.window.y;
    }
}

TEST_F(DialogTest, pressOutsideBothClosesOnlyTheNewest)
{
    auto older = makeProbed();
    auto newer = makeProbed();
    older.dialog->show();
    newer.dialog->show();
    auto list = frame();
    ASSERT_EQ(list.front(), newer.dialog);

    // The point (5, 5) is outside both dialogs, so either could close on it. The newest does so
    // and marks the press handled, which keeps the older one open.
    auto press = test::leftPressAt(5, 5);
    Dialog::mouseDownAll(list, press);
    EXPECT_TRUE(press.isHandled());
    EXPECT_FALSE(newer.dialog->isOpen());
    EXPECT_TRUE(older.dialog->isOpen());
    // The older one's windows saw the press already handled.
    EXPECT_EQ(older.probe->presses, 1);
    EXPECT_TRUE(older.probe->arrivedHandled);
}

TEST_F(DialogTest, escapeClosesNewestThenOlderAndKeyReleasesStayUnhandled)
{
    auto older = makeProbed();
    auto newer = makeProbed();
    older.dialog->show();
    newer.dialog->show();
    auto list = frame();

    auto release = keyPress(fw::key::Escape);
    // A release must not count as a second Escape, so it closes nothing and stays available to
    // others.
    Dialog::keyUpAll(list, release);
    EXPECT_FALSE(release.isHandled());

    auto first = keyPress(fw::key::Escape);
    Dialog::keyDownAll(list, first);
    EXPECT_TRUE(first.isHandled());
    EXPECT_FALSE(newer.dialog->isOpen());
    EXPECT_TRUE(older.dialog->isOpen());

    auto second = keyPress(fw::key::Escape);
    // The same list is used again. The newest dialog is still in it but closed, so the key passes
    // on to the older one.
    Dialog::keyDownAll(list, second);
    EXPECT_FALSE(older.dialog->isOpen());
    // Escape closes the dialog directly; an action left pending would close another dialog at the
    // next update.
    EXPECT_TRUE(pendingActions().empty());
}

TEST_F(DialogTest, onePostedCloseActionClosesOneDialog)
{
    auto older = makeProbed();
    auto newer = makeProbed();
    older.dialog->show();
    newer.dialog->show();
    frame();
    postAction(2);
    // The action is picked up during the update. The first dialog to act on it removes it, so the
    // older one finds nothing to do.
    frame();
    EXPECT_FALSE(newer.dialog->isOpen());
    EXPECT_TRUE(older.dialog->isOpen());
    EXPECT_TRUE(pendingActions().empty());
}

TEST_F(DialogTest, closeButtonClosesReachesTheWindowsAndPostsNothing)
{
    auto d = makeProbed();
    d.dialog->show();
    auto list = frame();
    const Rectf close = d.dialog->closeButton.rect;
    // 12 from the right edge, 10 below the top, 20 x 20.
    EXPECT_EQ(close, Rectf(d.dialog->rect.x2 - 32, d.dialog->rect.y1 + 10, d.dialog->rect.x2 - 12, d.dialog->rect.y1 + 30));

    auto press = test::leftPressAt(static_cast<int>(close.x1) + 5, static_cast<int>(close.y1) + 5);
    Dialog::mouseDownAll(list, press);
    EXPECT_FALSE(d.dialog->isOpen());
    EXPECT_EQ(d.probe->presses, 1);
    EXPECT_TRUE(d.probe->arrivedHandled);
    // The button closes its dialog at once, so no close action may stay behind for another dialog.
    EXPECT_TRUE(pendingActions().empty());
}

TEST_F(DialogTest, withoutCloseOnClickOutsideAPressOutsideIsOnlySwallowed)
{
    auto d = makeProbed();
    d.dialog->closeOnClickOutside = false;
    d.dialog->show();
    auto list = frame();
    auto press = test::leftPressAt(2, 2);
    Dialog::mouseDownAll(list, press);
    EXPECT_TRUE(d.dialog->isOpen());
    EXPECT_TRUE(press.isHandled());
    // The windows saw the press before the dialog marked it handled. When the outside press closes
    // the dialog, they get it already handled.
    EXPECT_FALSE(d.probe->arrivedHandled);
}

TEST_F(DialogTest, disposedDialogsLeaveTheListAtTheNextFrame)
{
    auto plain = makeProbed();
    plain.dialog->show();
    ConfirmDialog::showAlert("Done");
    ASSERT_EQ(listed().size(), 2u);
    auto list = frame();
    // The alert was shown last, so the first Escape goes to it and the second to the plain dialog.
    auto escape = keyPress(fw::key::Escape);
    Dialog::keyDownAll(list, escape);
    // The alert disposes of itself; the plain dialog stays listed for reopen().
    EXPECT_EQ(frame().size(), 1u);
    auto again = keyPress(fw::key::Escape);
    Dialog::keyDownAll(list, again);
    // The count stays at 1 although the plain dialog is now closed, which is what allows reopen()
    // to work on a dialog still in the list.
    EXPECT_EQ(frame().size(), 1u);
    plain.dialog->reopen();
    EXPECT_TRUE(plain.dialog->isOpen());
}

TEST_F(DialogTest, drawDimsTheWholeWindowAndFillsTheRectangle)
{
    // The 64 x 64 target stands for a window of that size.
    app->setWindowSize({64, 64});
    auto d = std::make_shared<Dialog>(Dialog::Format().setMinSize(vec2(32, 32)).setSize(vec2(0, 0)));
    // The dialog covers 16 to 48 on both axes. Its close button would span x 16 to 36 and y 26 to
    // 46, right over the sampled pixel (32, 32).
    d->showCloseButton = false;
    d->show();
    Dialog::List list = frame();
    Dialog::drawAll(list);
    const Surface s = render();
    // This pixel is outside the dialog, where the dimming over the empty target gives opaque
    // black. The centre pixel shows the dialog's own fill instead.
    EXPECT_EQ(s.getPixel(ivec2(2, 2)), ColorA8u(0, 0, 0, 255));
    const ColorA8u fill = s.getPixel(ivec2(32, 32));
    EXPECT_NEAR(fill.r, 56, 1);
}

} // namespace
} // namespace ks
