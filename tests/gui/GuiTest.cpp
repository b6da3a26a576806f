// The main window's frame: dialogs opened by their action ids with their state kept, the
// routing of events past open dialogs, the status line and the image drop.
#include "GuiFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/ViewStack.h"
#include "gui/UpdateChecker.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/HelpDialog.h"
#include "gui/dialogs/UpdateCheckerDialog.h"
#include "gui/dialogs/UploadDialog.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "comm/DeviceList.h"
#include "firmware/UpdateFwManager.h"
#include "upload/UploadManager.h"
#include "panels/OptionsWindow.h"
#include "preview/Preview.h"
#include "timeline/TimelineTools.h"
#include "timeline/TimelineWindow.h"
#include "support/LogCapture.h"
#include "ui/ToolbarMenu.h"

#include "fw/Surface.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace ks {
namespace {

using test::GuiFixture;

// Runs the whole main window of GuiFixture: tests post action ids, send mouse and key events by
// hand, run frames, then look at dialogs, callbacks, shared state or rendered pixels. postAction()
// only queues an id; the next frame acts on it and empties the queue. What the window needs at
// set-up, such as the saved library page or a test's own history, must be in place before build().
// Flags such as isPlaying and isDeviceSync are shared state, so a test that sets one puts it back.
TEST_F(GuiFixture, ActionsReopenTheDialogsMadeAtSetUp)
{
    build();
    // The list counts dialogs that exist, not those on screen: it holds 11 while the four below
    // are still closed. The count must stay at 11, as reopening may not make a second dialog.
    ASSERT_EQ(Dialog::openDialogs().size(), 11u);
    struct Case {
        int id;
        Dialog* dialog;
        vec2 size;
    };
    // The pointers are taken once, before anything is opened, so a dialog that was replaced
    // instead of reopened would not pass.
    const Case cases[] = {{action::OpenUpdateAvailable, gui->updateCheckerDialog.get(), {620, 605}},
                          {action::OpenHelp, gui->helpDialog.get(), {400, 500}},
                          {action::OpenAbout, gui->aboutDialog.get(), {400, 295}},
                          {action::OpenFirmwareUpdate, gui->updateFwDialog.get(), {800, 544}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(c.dialog->isOpen());
        postAction(c.id);
        frame();
        EXPECT_TRUE(pendingActions().empty());
        ASSERT_TRUE(c.dialog->isOpen());
        EXPECT_EQ(c.dialog->rect.getSize(), c.size);
        // Escape closes it; the next request shows the same dialog again.
        key(fw::key::Escape, 0, 27);
        frame();
        EXPECT_FALSE(c.dialog->isOpen());
        postAction(c.id);
        frame();
        EXPECT_TRUE(c.dialog->isOpen());
        EXPECT_EQ(Dialog::openDialogs().size(), 11u);
        // The next case starts with this dialog out of the way, so its Escape reaches its own
        // dialog.
        c.dialog->close();
    }
}

// Each manager the running application always has must be given; none is quietly left out.
TEST_F(GuiFixture, TheMainWindowRefusesAMissingManager)
{
    // Called for its side effect: it makes the managers the fixture still lacks, such as devices,
    // which is used two lines down. The result is not needed.
    collaborators(trackList, {});
    const auto checker = std::make_shared<UpdateChecker>();
    const auto firmware = std::make_shared<UpdateFwManager>(devices);
    for (int missing = 0; missing < 9; ++missing) {
        SCOPED_TRACE(missing);
        // Gives an empty pointer of the same type for the slot under test and the real one
        // otherwise. With missing at 3, only the history is null, so the exception can be put down
        // to that one manager. The last argument, the menu's sources, is not a manager and has no
        // slot.
        const auto given = [missing](auto p, int slot) { return slot == missing ? decltype(p)() : p; };
        EXPECT_THROW(Gui::Collaborators(given(trackList, 0), given(devices, 1), given(media, 2), given(history, 3),
                                        given(uploads, 4), given(firmware, 5), given(checker, 6), given(live, 7),
                                        given(osc, 8), {}),
                     std::invalid_argument);
    }
}

// The upload dialog opens unless the show runs on the devices, and tells the device list that
// a device dialog is open.
TEST_F(GuiFixture, TheUploadActionOpensTheUploadDialogUnlessTheDevicesPlay)
{
    build();
    ASSERT_TRUE(gui->uploadDialog);
    EXPECT_EQ(gui->uploadDialog->rect.getSize(), vec2(871, 500));

    isDeviceSync = true;
    postAction(action::OpenUpload);
    frame();
    // The refused request is used up, not kept until the devices stop; otherwise the dialog would
    // open by itself later.
    EXPECT_TRUE(pendingActions().empty());
    EXPECT_FALSE(gui->uploadDialog->isOpen());
    // The device list may not be told of a dialog that never opened.
    EXPECT_EQ(devices->getOpenDialogCount(), 0);
    isDeviceSync = false;

    // Playing on the screen alone leaves the devices free.
    isPlaying = true;
    postAction(action::OpenUpload);
    frame();
    isPlaying = false;
    EXPECT_TRUE(gui->uploadDialog->isOpen());
    EXPECT_EQ(devices->getOpenDialogCount(), 1);
    key(fw::key::Escape, 0, 27);
    frame();
    EXPECT_FALSE(gui->uploadDialog->isOpen());
    // Closing with Escape has to take the count back, just as opening raised it.
    EXPECT_EQ(devices->getOpenDialogCount(), 0);
}

TEST_F(GuiFixture, AnOpenDialogKeepsTheDividersStill)
{
    build();
    postAction(action::OpenAbout);
    frame();
    // On the divider between library and preview, at x 400. Without a dialog, hovering here would
    // set the cursor and the drag below would leave the library 300 wide.
    move(400, 100);
    EXPECT_FALSE(gui->libraryDividerActive);
    EXPECT_EQ(cursorType, -1);
    press(400, 100);
    drag(300, 100);
    release(300, 100);
    EXPECT_EQ(gui->libraryWidth, 400.0f);
}

TEST_F(GuiFixture, LibraryPageRequestsAreStoredForTheSettings)
{
    // Set before build(), because the set-up reads it and announces it. The listener below is
    // added early for the same reason.
    libraryContent = 2;
    // Not a page number, so a missing announcement shows up as -1.
    int shownAtStart = -1;
    onLibraryPageSelected.add([&](int page) { shownAtStart = page; });
    build();
    // The saved page is announced once at set-up, to every listener.
    EXPECT_EQ(shownAtStart, 2);
    EXPECT_EQ(libraryContent, 2);
    onLibraryPageSelected.call(1);
    EXPECT_EQ(libraryContent, 1);
}

TEST_F(GuiFixture, ShownOptionKindsReachTheOptionsPane)
{
    build();
    ASSERT_TRUE(gui->optionsWindow);
    auto& window = *gui->optionsWindow;
    EXPECT_EQ(window.activeContent, window.mOptions.at(1));
    // Compares addresses, not values: the pane refers to the main window's own rectangle, so a new
    // layout reaches it without being handed over.
    EXPECT_EQ(&window.parentRect, &gui->optionsRect);
    onShowOptions.call(ElementType::RqPulse);
    EXPECT_EQ(window.activeContent, window.mOptions.at(7));
    onShowOptions.call(ElementType::Grouped);
    EXPECT_EQ(window.activeContent, window.mOptions.at(0));
    frame();
    // The switch of content is immediate; the active flag is checked only after a frame.
    EXPECT_TRUE(window.mOptions.at(0)->active);
}

TEST_F(GuiFixture, ThePreviewRebuildRunsThePanelsCallback)
{
    build();
    ASSERT_TRUE(gui->preview);
    int rebuilt = 0;
    // Replaces the panel's own callback with a counter, so no real rebuild runs.
    gui->preview->cllbckSetRefreshFboVisualization = [&rebuilt] { ++rebuilt; };
    gui->refreshPreview();
    EXPECT_EQ(rebuilt, 1);
    // The fixture's TearDown calls cleanup() once more, so it has to bear a second call.
    gui->cleanup();
    gui->refreshPreview();
    EXPECT_EQ(rebuilt, 1) << "a released preview is left alone";
}

// The brightest red of the rows in [y1, y2) left of x 250.
int reddest(const Surface& s, int y1, int y2)
{
    int best = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = 0; x < 250; ++x) {
            const ColorA8u p = s.getPixel(ivec2(x, y));
            // Red less green: white and grey text give 0 however bright they are, and only red
            // stands out. The result is never below 0.
            best = std::max(best, int(p.r) - int(p.g));
        }
    return best;
}

TEST_F(GuiFixture, StatusLineShowsOnTheStatusRegionAfterEveryLayout)
{
    build();
    pushStatusMessage("3 images imported", false);
    frame();
    EXPECT_EQ(gui->statusMessageBar.visibleText(), "3 images imported");

    // "Show running" is red: found on the status strip, also after the window grew.
    isPlaying = true;
    app->setWindowSize({1280, 900});
    gui->resize();
    // The render target does not follow the window; it has to be given the new size before the
    // frame is drawn.
    setTarget(ivec2(1280, 900));
    frame();
    Surface s = render();
    // The strip is the bottom 24 rows: 876 to 900 now, 776 to 800 before. The second check makes
    // sure nothing red stays at the old place.
    EXPECT_GT(reddest(s, 876, 900), 100);
    EXPECT_LT(reddest(s, 776, 800), 20);
    isPlaying = false;
}

TEST_F(GuiFixture, DroppedImageIsLoggedForTheLibrary)
{
    build();
    test::LogCapture log;
    gui->fileDropImages({"/photos/a.png"}, {});
    EXPECT_TRUE(log.contains("Import image to library: "));
    EXPECT_TRUE(log.contains("/photos/a.png"));
}

::testing::AssertionResult near(ColorA8u pixel, const Color& c)
{
    // Scales to 0..255 and rounds to the nearest: 0.2421 gives 61.7, so 62.
    const int r = static_cast<int>(c.r * 255.0f + 0.5f);
    const int g = static_cast<int>(c.g * 255.0f + 0.5f);
    const int b = static_cast<int>(c.b * 255.0f + 0.5f);
    // Two steps of tolerance per channel absorb rounding in blending and reading back. Alpha is
    // not compared.
    if (std::abs(pixel.r - r) <= 2 && std::abs(pixel.g - g) <= 2 && std::abs(pixel.b - b) <= 2)
        return ::testing::AssertionSuccess();
    // The channels are cast to int so that they print as numbers and not as characters.
    return ::testing::AssertionFailure() << "pixel (" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b)
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

TEST_F(GuiFixture, SeparatorLinesAndTheOpenMenuAreDrawnOverThePanes)
{
    build();
    frame();
    Surface s = render();
    const Color separator(0.2421f, 0.2421f, 0.2578f);
    const Color accent(0.0f, 0.4765f, 0.7968f);
    // Under the menu bar, across the top of the tool strip, and blue under the library only.
    EXPECT_TRUE(near(s.getPixel(ivec2(600, 28)), separator));
    EXPECT_TRUE(near(s.getPixel(ivec2(800, 404)), separator));
    // Same row as the check before, but at x 200, under the library, which ends at x 400.
    EXPECT_TRUE(near(s.getPixel(ivec2(200, 404)), accent));

    key('f', fw::mods::Alt, U'f');
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    // The picture taken before has no menu in it; the opened list needs a frame and a new render.
    frame();
    s = render();
    const Rectf list = gui->mainMenu->bar->openItem->getSubmenu()->rect;
    // The list reaches well below the menu bar, so the pixel sampled next shows it lying over the
    // panes.
    EXPECT_GT(list.y2, 100.0f);
    EXPECT_TRUE(near(s.getPixel(ivec2(static_cast<int>(list.x2) - 4, static_cast<int>(list.y1) + 3)),
                     Color(0.1f, 0.1f, 0.1f)));
    // The open menu is state of the class, not of this window, so it is closed by hand.
    Menu::closeOpenMenu();
}

TEST_F(GuiFixture, RefreshedPanesTakeTheNewContentScale)
{
    build();
    frame();
    // The buffer exists only once a frame has been drawn.
    ASSERT_TRUE(gui->windows[6]->fbo);
    // The timeline caches its composition area: the pane less both scroll bars, the ruler and
    // the music and video rows.
    EXPECT_EQ(gui->windows[6]->fbo->getSize(), ivec2(1014, 242));
    ViewStack::setContentScale(2.0f);
    // Must replace the buffer at once, without a frame in between. The layout keeps its size in
    // points, so twice the scale means twice the pixels each way.
    gui->rebuildWindowBuffers();
    EXPECT_EQ(gui->windows[6]->fbo->getSize(), ivec2(2028, 484));
}

} // namespace
} // namespace ks

namespace ks::test {

TEST_F(GuiFixture, TheToolbarsZoomButtonZoomsTheTimelineWindowInTheNextFrame)
{
    build();
    ASSERT_TRUE(gui->timelineWindow && gui->timelineTools);
    // The entry in the list of panes and the named member must be one object, or events and
    // drawing would go to different windows.
    EXPECT_EQ(gui->windows[6].get(), gui->timelineWindow.get());
    EXPECT_EQ(gui->timelineWindow->parentRect, gui->timelineRect);
    frame();
    EXPECT_FLOAT_EQ(gui->timelineTools->contentRect.x1, gui->timelineToolsRect.x1);

    const float before = timelineZoom;
    // The button is found by position: it has to stay the last component of the toolbar, or this
    // test clicks something else.
    const vec2 c = gui->timelineTools->components.back()->rect.getCenter();
    move(static_cast<int>(c.x), static_cast<int>(c.y));
    press(static_cast<int>(c.x), static_cast<int>(c.y));
    release(static_cast<int>(c.x), static_cast<int>(c.y));
    // The click reaches the toolbar, but the timeline's zoom is looked at only after this frame.
    frame();
    EXPECT_GT(timelineZoom, before);
}

TEST_F(GuiFixture, TheUndoHistoryWaitsOnTheTimelinesGestures)
{
    // Set before build(), which makes a history only if the test has none.
    history = std::make_shared<History>();
    history->setup(trackList, nullptr);
    build();
    ASSERT_TRUE(history->gestureEngaged);
    // The window has hung its question on the history; with no gesture under way the answer is no.
    EXPECT_FALSE(history->gestureEngaged());
    gui->cleanup();
    gui.reset();
    // A main window that is gone holds nothing back.
    EXPECT_FALSE(history->gestureEngaged());
}

} // namespace ks::test
