// The main window's frame: dialogs opened by their action ids with their state kept, the
// routing of events past open dialogs, the status line and the image drop.
#include "GuiFixture.h"

#include "core/ActionIds.h"
#include "core/StatusMessages.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/HelpDialog.h"
#include "gui/dialogs/UpdateCheckerDialog.h"
#include "support/LogCapture.h"

namespace ks {
namespace {

using test::GuiFixture;

TEST_F(GuiFixture, ActionsReopenTheDialogsMadeAtSetUp)
{
    build();
    ASSERT_EQ(Dialog::openDialogs().size(), 3u);
    struct Case {
        int id;
        Dialog* dialog;
        vec2 size;
    };
    const Case cases[] = {{action::OpenUpdateAvailable, gui->updateCheckerDialog.get(), {620, 605}},
                          {action::OpenHelp, gui->helpDialog.get(), {400, 500}},
                          {action::OpenAbout, gui->aboutDialog.get(), {400, 295}}};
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
        EXPECT_EQ(Dialog::openDialogs().size(), 3u);
        c.dialog->close();
    }
}

TEST_F(GuiFixture, AnOpenDialogKeepsTheDividersStill)
{
    build();
    postAction(action::OpenAbout);
    frame();
    move(400, 100);
    EXPECT_FALSE(gui->libraryDividerActive);
    EXPECT_EQ(cursorType, -1);
    press(400, 100);
    drag(300, 100);
    release(300, 100);
    EXPECT_EQ(gui->libraryWidth, 400.0f);
}

TEST_F(GuiFixture, StatusLineShowsMessagesOnTheStatusRegion)
{
    build();
    pushStatusMessage("3 images imported", false);
    frame();
    EXPECT_EQ(gui->statusMessageBar.visibleText(), "3 images imported");
}

TEST_F(GuiFixture, DroppedImageIsLoggedForTheLibrary)
{
    build();
    test::LogCapture log;
    gui->fileDropImage("/photos/a.png");
    EXPECT_TRUE(log.contains("Import image to library: "));
    EXPECT_TRUE(log.contains("/photos/a.png"));
}

} // namespace
} // namespace ks
