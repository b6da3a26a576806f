// The firmware update screens in the running application: the Tools menu's "Firmware Update"
// opens the intro, whose "Next" opens the batch dialog (or the batch dialog at once with
// "dontShowUpFwIntro"); the batch dialog's "Next" opens the wizard, action 7 closes it, Escape
// and action 2 close the batch dialog; "Help" opens an intro whose "Next" only closes it.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "firmware/UpdateFwManager.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "gui/dialogs/firmware/UpdateIntroDialog.h"
#include "support/AppFixture.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/ToolbarMenu.h"
#include "ui/MenuItem.h"
#include "ui/WindowSwitch.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

class FirmwareUpdateRunTest : public AppFixture {
protected:
    void startRunning()
    {
        start();
        runToRunning();
        moveTo(app->getGui().timelineRect.getCenter());
    }
    void chooseFirmwareUpdate()
    {
        const auto rowOf = [](const auto& owner, const std::string& text) {
            std::shared_ptr<AbstractMenuItem> found;
            for (const auto& row : owner->items)
                if (row->label.text == text)
                    found = row;
            return found;
        };
        const auto toolsRow = rowOf(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(toolsRow);
        click(toolsRow->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return Menu::getOpenMenu() != nullptr; }));
        const auto row = rowOf(toolsRow->getSubmenu(), "Firmware Update");
        ASSERT_TRUE(row);
        click(row->rect.getCenter());
    }
    std::shared_ptr<UpdateIntroDialog> openIntro()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto intro = std::dynamic_pointer_cast<UpdateIntroDialog>(d); intro && intro->isOpen())
                return intro;
        return nullptr;
    }
    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }
    UpdateFwDialog& wizard() { return *app->getGui().updateFwDialog; }
};

TEST_F(FirmwareUpdateRunTest, TheMenuOpensTheIntroThenTheBatchDialogThenTheWizard)
{
    startRunning();
    ASSERT_FALSE(dontShowUpFwIntro);
    chooseFirmwareUpdate();
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; })) << "69 opens the intro";
    EXPECT_FALSE(batch().isOpen());
    auto intro = openIntro();
    EXPECT_EQ(intro->rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
    click(intro->nextButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); })) << "its Next opens the batch dialog";
    EXPECT_FALSE(intro->isOpen());
    intro.reset();
    EXPECT_EQ(batch().rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));

    // The manual step's Next: the wizard, above the batch dialog (74); 7 closes it.
    std::shared_ptr<WindowSwitch> manual;
    for (const auto& c : batch().headerContent->components)
        if (auto s = std::dynamic_pointer_cast<WindowSwitch>(c); s && s->index == 3)
            manual = s;
    ASSERT_TRUE(manual);
    click(manual->rect.getCenter());
    ASSERT_EQ(app->getUpdateFwManager()->updateList.mode, UpdateList::modeManual);
    click(batch().headerContent->nextButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return wizard().isOpen(); })) << "74 opens the wizard";
    EXPECT_EQ(wizard().rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
    postAction(action::CloseFirmwareUpdate);
    ASSERT_TRUE(framesUntil([&] { return !wizard().isOpen(); })) << "7 closes it";
    EXPECT_TRUE(batch().isOpen());
    postAction(action::OpenFirmwareUpdate);
    ASSERT_TRUE(framesUntil([&] { return wizard().isOpen(); })) << "74 reopens it";
    press(SDLK_ESCAPE);
    ASSERT_FALSE(wizard().isOpen());

    // Escape closes the batch dialog; so does action 2.
    press(SDLK_ESCAPE);
    EXPECT_FALSE(batch().isOpen());
    postAction(action::OpenBatchFirmwareUpdate);
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; }));
    press(SDLK_ESCAPE);
    EXPECT_EQ(openIntro(), nullptr);
    frame();
    EXPECT_FALSE(batch().isOpen()) << "an intro closed by Escape opens nothing";
}

TEST_F(FirmwareUpdateRunTest, WithTheSettingTheBatchDialogOpensAtOnceAndHelpShowsTheIntro)
{
    startRunning();
    dontShowUpFwIntro = true;
    chooseFirmwareUpdate();
    ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    EXPECT_EQ(openIntro(), nullptr);

    click(batch().headerContent->helpButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; })) << "Help opens the intro";
    auto intro = openIntro();
    click(intro->nextButton->rect.getCenter());
    EXPECT_FALSE(intro->isOpen());
    EXPECT_TRUE(batch().isOpen()) << "its Next only closes it";
    EXPECT_FALSE(wizard().isOpen());

    postAction(action::Escape);
    ASSERT_TRUE(framesUntil([&] { return !batch().isOpen(); })) << "2 closes the batch dialog";
}

} // namespace
} // namespace ks::test
