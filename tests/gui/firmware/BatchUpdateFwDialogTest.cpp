// The batch update dialog over a real manager: its three windows on 1280 x 800, what the header,
// list and footer show in each step and during a batch, the pairing of radio props with a
// simulated remote, and what opening and action 2 do.
#include "gui/firmware/FirmwareScreensFixture.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "ui/Button.h"
#include "ui/SimpleText.h"
#include "ui/WindowSwitch.h"

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// The tests put the manager's update list into a mode or starting point, run step() to update and
// draw, and then read the header, list and footer contents. open() has to come first, because it
// fills the dialog and content pointers that the helpers use. Clicks take the route of real mouse
// input through the list of open dialogs, and their effect is read from the update list, from a
// posted action or from the commands a simulated remote received. Answers from simulated devices
// arrive in their own time, so they are waited for before the next step().
class BatchUpdateFwDialogTest : public FirmwareScreensFixture {
protected:
    // The contents are fetched after reopen(), so the pointers belong to the dialog as it is
    // shown.
    void open()
    {
        dialog = std::make_shared<BatchUpdateFwDialog>(manager, BatchUpdateFwDialog::makeFormat());
        Dialog::registerOpen(dialog);
        dialog->reopen();
        header = dialog->headerContent;
        list = dialog->listContent;
        footer = dialog->footerContent;
    }
    // A frame as the application runs it: the manager, then the dialogs. A batch without a
    // manager step stays as the test set it (the step would end a batch with nothing to do).
    void step(bool withManager = true)
    {
        if (withManager)
            manager->update();
        Dialog::List shown = frame();
        Dialog::drawAll(shown);
        Draw::flush();
    }
    // The press is offered to the open dialogs at the target's centre, not handed to the target,
    // so a component that is covered or moved away would not react. The release goes to the same
    // list as the press, even if the press opened or closed a dialog. No frame is run here.
    void click(const UiComponent& target)
    {
        const vec2 at = target.rect.getCenter();
        Dialog::List shown = Dialog::openDialogs();
        auto down = leftPressAt(int(at.x), int(at.y));
        Dialog::mouseDownAll(shown, down);
        auto up = releaseAt(int(at.x), int(at.y));
        Dialog::mouseUpAll(shown, up);
    }
    // A prefix is enough, so "gadd " matches whatever argument follows. It looks at everything
    // received since the last clearCommands(), which a test calls before the click it wants to
    // check.
    static bool sent(const sim::RemoteSim& remote, const std::string& prefix)
    {
        for (const auto& command : remote.commands())
            if (command.starts_with(prefix))
                return true;
        return false;
    }
    // Only the first run of the step text, which is why some expected texts stop in mid-sentence.
    // It is empty when there is no text.
    std::string firstLine() const { return header->stepText.runs.empty() ? "" : header->stepText.runs[0].text; }
    // True only if every title is visible, so a false result means that at least one is hidden.
    bool titlesShown() const
    {
        for (const auto& t : header->columnTitles)
            if (t->hidden)
                return false;
        return true;
    }
    // The list from top to bottom. Rows get the prefix "row " to tell them from plain text lines,
    // and components of other kinds are left out.
    std::vector<std::string> listTexts() const
    {
        std::vector<std::string> out;
        for (const auto& c : list->components)
            if (auto t = std::dynamic_pointer_cast<SimpleText>(c))
                out.push_back(t->displayText);
            else if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c))
                out.push_back("row " + row->info.name);
        return out;
    }

    std::shared_ptr<BatchUpdateFwDialog> dialog;
    std::shared_ptr<BatchUpdateHeaderContent> header;
    std::shared_ptr<BatchUpdateListContent> list;
    std::shared_ptr<BatchUpdateFooterContent> footer;
};

TEST_F(BatchUpdateFwDialogTest, ThreeWindowsLaidOutOnTheWindow)
{
    open();
    // 800 x 544 centred: (1280 - 800) / 2 = 240 and (800 - 544) / 2 = 128. The heights 289, 175
    // and 80 add up to 544, and the list is inset by 66 px on both sides.
    EXPECT_EQ(dialog->rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
    EXPECT_EQ(dialog->headerRect, Rectf(240.0f, 128.0f, 1040.0f, 417.0f));
    EXPECT_EQ(dialog->listRect, Rectf(306.0f, 417.0f, 974.0f, 592.0f));
    EXPECT_EQ(dialog->footerRect, Rectf(240.0f, 592.0f, 1040.0f, 672.0f));
    // Measured from the dialog's left edge, and they must match the row columns below. A row
    // starts at 320, so its second column is at 320 + 230 = 550, which is 240 + 310.
    const std::vector<float> titles{95.0f, 310.0f, 440.0f, 570.0f};
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(header->columnTitles[i]->position.x - 240.0f, titles[i]) << i;
        EXPECT_EQ(header->columnTitles[i]->rect.y2, 417.0f - 6.0f) << i;
    }
    EXPECT_EQ(BatchUpdateLine::columns, (std::vector<float>{230.0f, 130.0f, 130.0f, 150.0f}));
}

TEST_F(BatchUpdateFwDialogTest, EachStepSaysWhatToDoAndABatchLocksTheHeader)
{
    addZpoi();
    discover(1);
    open();
    step();
    ASSERT_EQ(manager->updateList.mode, UpdateList::modeUsb);
    EXPECT_EQ(firstLine(), "Connect your RQ Remote(s) and Zavio Poi(s)");
    ASSERT_EQ(header->stepPictures.pictures.size(), 2u);
    EXPECT_EQ(listTexts().size(), 1u);
    EXPECT_FALSE(footer->updateAllButton->hidden);
    // The simulated prop reports v0.30 while the fixture's library holds a 9.99 image.
    EXPECT_TRUE(footer->updateAllButton->enabled) << "the prop is out of date";

    // The step switches set the mode through the dialog's callback, and the rows follow at once.
    std::shared_ptr<WindowSwitch> radio;
    // The radio step's switch is picked by its index, as the header keeps its switches among its
    // other components.
    for (const auto& c : header->components)
        if (auto s = std::dynamic_pointer_cast<WindowSwitch>(c); s && s->index == 2)
            radio = s;
    ASSERT_TRUE(radio);
    click(*radio);
    // There is no step() between the click and these two checks, so a change put off until the
    // next frame would fail. The list is empty because the only prop is on USB.
    EXPECT_EQ(manager->updateList.mode, UpdateList::modeRadio);
    EXPECT_TRUE(listTexts().empty());
    step();
    EXPECT_EQ(firstLine(), "Connect the RQ Remote to the computer");
    const FormatedText::Picture remotePicture{13, 1, vec2(-98.0f, 61.0f), vec2(127.0f, 182.0f)};
    EXPECT_EQ(header->stepPictures.pictures, std::vector<FormatedText::Picture>{remotePicture});
    EXPECT_TRUE(header->pairButton->hidden);
    EXPECT_TRUE(titlesShown());

    // Manual step: its text, picture 17 and Next; no titles, rows, stripes or footer.
    manager->updateList.setMode(UpdateList::modeManual);
    step();
    EXPECT_EQ(firstLine(), "If some device are still blinking green and are not");
    ASSERT_EQ(header->stepPictures.pictures.size(), 1u);
    EXPECT_EQ(header->stepPictures.pictures[0].id, 17);
    EXPECT_FALSE(header->nextButton->hidden);
    EXPECT_FALSE(titlesShown());
    // The rows are removed in this step, while the footer keeps its components and only hides
    // them.
    EXPECT_TRUE(list->components.empty());
    for (const auto& c : footer->components)
        EXPECT_TRUE(c->hidden);
    auto pixels = render();
    const auto stripe = pixels.getPixel(ivec2(306 + 14 + 10, 500));
    // The first point, x = 330, lies 24 px inside the list, the second 6 px left of it at the same
    // height. Equal colours mean that only the background is drawn there.
    EXPECT_EQ(stripe, pixels.getPixel(ivec2(300, 500))) << "no stripes in the manual step";
    click(*header->nextButton);
    EXPECT_TRUE(takeAction(action::OpenFirmwareUpdate));

    // Written directly, so the header is tested with a mode that none of the step switches has
    // set.
    manager->updateList.mode = 0;
    step();
    EXPECT_EQ(firstLine(), "None");
    EXPECT_TRUE(titlesShown());

    // A batch: the header's controls are locked, the footer offers stop and progress.
    manager->updateList.setMode(UpdateList::modeUsb);
    manager->updateList.setStartingPoint(UpdateList::StartingPoint::Batch, true);
    step(false);
    EXPECT_EQ(firstLine(), "Update in progress.");
    // The controls are disabled but need not be hidden, unlike the footer's update buttons, which
    // give way to stop and progress.
    for (const auto& c : header->components)
        EXPECT_FALSE(c->enabled);
    EXPECT_TRUE(footer->updateAllButton->hidden);
    EXPECT_TRUE(footer->updateSelectedButton->hidden);
    EXPECT_FALSE(footer->stopButton->hidden);
    EXPECT_FALSE(footer->progressButton->hidden);
    EXPECT_TRUE(footer->stopButton->enabled);
    // The flag alone is set, without pressing stop, to see the button's state while the batch
    // still runs.
    manager->updateList.canceling = true;
    step(false);
    EXPECT_FALSE(footer->stopButton->enabled) << "a stop is pending";
    manager->updateList.canceling = false;
    manager->updateList.setStartingPoint(UpdateList::StartingPoint::Manual, true);
    step();
    EXPECT_TRUE(header->nextButton->enabled);
}

TEST_F(BatchUpdateFwDialogTest, PairingAddsDeviceLinesAboveTheRowsAndLocksTheUpdate)
{
    auto& remoteSim = addNewRemote({"2a"});
    discoverRemote(1);
    const auto remote = devices->getFirstNewTypeRemote();
    ASSERT_TRUE(remote);
    manager->updateList.setMode(UpdateList::modeRadio);
    open();
    step();
    EXPECT_EQ(firstLine(), "All devices that you want to update must");
    ASSERT_FALSE(header->pairButton->hidden);
    EXPECT_EQ(header->pairButton->rect.y1, 128.0f + 200.0f);
    EXPECT_EQ(header->pairButton->rect.getCenter().x, 640.0f);
    ASSERT_EQ(listTexts().size(), 1u);
    const auto firstRow = std::dynamic_pointer_cast<BatchUpdateLine>(list->components[0]);
    ASSERT_TRUE(firstRow);
    // Kept from before pairing, to measure how far the device line pushes the row down.
    const float rowTop = firstRow->rect.y1;

    remoteSim.clearCommands();
    click(*header->pairButton);
    ASSERT_TRUE(waitFor([&] { return sent(remoteSim, "gadd "); }, 20s));
    // The click only starts the pairing. The simulator must have received the command and the
    // remote must be listening before the test asks for the group list itself, and step() has a
    // device to show only once one address has come back.
    ASSERT_TRUE(waitFor([&] { return remote->listenGroup.load(); }, 20s));
    remote->cmdQueue->add("glist");
    ASSERT_TRUE(waitFor([&] { return remote->getGroupSlaveAddresses().size() == 1; }, 20s));
    step();
    EXPECT_TRUE(header->pairButton->hidden);
    EXPECT_FALSE(header->finishPairingButton->hidden);
    // The two buttons share one place and are never both visible in these checks.
    EXPECT_EQ(header->finishPairingButton->rect, header->pairButton->rect);
    const auto texts = listTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Device 1");
    const auto row = std::dynamic_pointer_cast<BatchUpdateLine>(list->components[1]);
    ASSERT_TRUE(row);
    // One device line takes 25 px, so the row moves down by exactly that much.
    EXPECT_EQ(row->rect.y1, rowTop + 25.0f);
    EXPECT_FALSE(footer->updateAllButton->enabled);
    EXPECT_FALSE(footer->updateSelectedButton->enabled);

    remoteSim.clearCommands();
    click(*header->finishPairingButton);
    // Only the command is waited for. The header's return to the pair button is not checked.
    ASSERT_TRUE(waitFor([&] { return sent(remoteSim, "gstop"); }, 20s));
}

TEST_F(BatchUpdateFwDialogTest, OpeningMakesDoneEntriesIdleAndActionTwoClosesIt)
{
    addZpoi();
    discover(1);
    const auto entry = manager->updateList.getZpois().at(0);
    entry->setState(updstate::done);
    open();
    // No step() has run yet, so opening alone must have reset the entry.
    EXPECT_EQ(entry->getState(), updstate::idle);
    postAction(action::Escape);
    step();
    EXPECT_FALSE(dialog->isOpen());
    // The dialog has to consume the action as it closes. Left pending, it could be taken by
    // something else.
    EXPECT_FALSE(takeAction(action::Escape));
}

} // namespace
} // namespace ks::test
