// The live control dialog of the main window over a simulated remote: opened on action 79,
// fixed in size with its header above the panel, silent towards the remote when it opens, and
// the settings written as it closes.
#include "GuiFixture.h"

#include "core/ActionIds.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/MusicDialog.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlVariables.h"
#include "support/ListedRemote.h"
#include "ui/PlayerButton.h"
#include "ui/ValueSelector.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks::test {
namespace {

class LiveControlDialogTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(remote.connect());
        variables = std::make_shared<LiveControlVariables>();
        devices = remote.list;
        live = variables;
        build();
        dialog = gui->liveControlDialog;
        ASSERT_TRUE(dialog);
        dialog->saveSettings = [this] { ++saves; };
    }

    void TearDown() override
    {
        dialog.reset();
        GuiFixture::TearDown();
    }

    // A cell of one of the panel's selectors, clicked through the main window.
    void clickCell(size_t component, size_t cell)
    {
        auto selector = std::dynamic_pointer_cast<ValueSelector>(dialog->content->components.at(component));
        ASSERT_TRUE(selector);
        const vec2 c = selector->children.at(cell)->screenRect().getCenter();
        move(static_cast<int>(c.x), static_cast<int>(c.y));
        press(static_cast<int>(c.x), static_cast<int>(c.y));
        release(static_cast<int>(c.x), static_cast<int>(c.y));
        frame();
    }

    ListedRemote remote;
    std::shared_ptr<LiveControlVariables> variables;
    std::shared_ptr<LiveControlDialog> dialog;
    int saves = 0;
};

TEST_F(LiveControlDialogTest, actionSeventyNineOpensItAtItsFixedSize)
{
    const auto& listed = Dialog::openDialogs();
    const auto at = [&](const std::shared_ptr<Dialog> d) { return std::find(listed.begin(), listed.end(), d); };
    ASSERT_NE(at(dialog), listed.end());
    EXPECT_LT(at(gui->musicDialog), at(dialog)) << "listed just after the music dialog, newest first";
    EXPECT_FALSE(dialog->isOpen());

    postAction(action::OpenLiveControl);
    frame();
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->rect, Rectf(140, 75, 1140, 725));
    EXPECT_EQ(dialog->headerRect, Rectf(140, 75, 1140, 115));
    EXPECT_EQ(dialog->bodyRect, Rectf(140, 115, 1140, 725));
    ASSERT_EQ(dialog->windows.size(), 2u);
    EXPECT_EQ(dialog->windows[1], dialog->bodyWindow);
    EXPECT_EQ(dialog->bodyWindow->activeContent, dialog->content);
    EXPECT_EQ(dialog->content->contentRect, dialog->bodyRect);
    auto tab = std::dynamic_pointer_cast<PlayerButton>(dialog->windows[0]->contents.get(0)->components.at(0));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->label.text, "Live Control");
    EXPECT_EQ(tab->rect, Rectf(140, 75, 290, 115));

    // The same size in a smaller window.
    app->setWindowSize(ivec2(1100, 700));
    gui->resize();
    EXPECT_EQ(dialog->rect, Rectf(50, 25, 1050, 675));
    EXPECT_EQ(dialog->bodyRect.getHeight(), 610.0f);
}

TEST_F(LiveControlDialogTest, openingSendsNothingAndClosingSavesOnce)
{
    for (int round = 0; round < 2; ++round) {
        postAction(action::OpenLiveControl);
        frame();
        frame();
        ASSERT_TRUE(dialog->isOpen());
        EXPECT_EQ(saves, round);
        key(fw::key::Escape);
        frame();
        EXPECT_FALSE(dialog->isOpen());
        EXPECT_EQ(saves, round + 1) << "each close writes the settings";
    }
    // The first text is the first change: a brightness cell.
    postAction(action::OpenLiveControl);
    frame();
    const auto content = dialog->content;
    clickCell(13, 2);
    ASSERT_TRUE(remote.waitSent(1));
    EXPECT_EQ(remote.sent(), std::vector<std::string>{"lprog 0,b2"});

    // Closed by its button and opened again: the same panel with the same settings.
    const vec2 close = dialog->closeButton.rect.getCenter();
    press(static_cast<int>(close.x), static_cast<int>(close.y));
    frame();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(saves, 3);
    postAction(action::OpenLiveControl);
    frame();
    EXPECT_EQ(dialog->content, content);
    EXPECT_EQ(dialog->page, 0);
    EXPECT_EQ(variables->brightness, 2);
}

} // namespace
} // namespace ks::test
