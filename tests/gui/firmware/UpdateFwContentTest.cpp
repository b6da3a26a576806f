// The firmware update wizard page over a real manager: which widgets each status, device kind,
// starting point and file switch shows, the RQ tiles' places, the file check box, the progress
// circle, and the dialog that tells the device list once per opening.
#include "gui/firmware/FirmwareScreensFixture.h"

#include "core/Developer.h"
#include "gui/dialogs/firmware/ExternalTooltip.h"
#include "gui/dialogs/firmware/UpdateFwContent.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "gui/dialogs/firmware/ZpoiSelector.h"
#include "comm/FirmwareKinds.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "draw/Draw.h"
#include "firmware/ZpoiRestartWatch.h"
#include "ui/FormatedPage.h"
#include "support/LogCapture.h"
#include "ui/Button.h"

#include <set>
#include <sstream>

namespace ks::test {
namespace {

// Drives the wizard page by writing the manager's state directly and reading back what the page
// shows. open() must run first, since it fills the dialog and page pointers the helpers use. A
// test then sets status, selection or starting point, calls update() so the hidden flags are
// worked out again, and compares shown() with a string of names. Other tests go through the dialog
// instead, with mouse moves, closing, drawn pixels and captured log lines.
class UpdateFwContentTest : public FirmwareScreensFixture {
protected:
    // Builds a new dialog on each call, so a Developer switch has to be set before it to affect
    // which widgets are built. registerOpen() only lists the dialog; reopen() is what opens it.
    void open()
    {
        dialog = std::make_shared<UpdateFwDialog>(manager, UpdateFwDialog::makeFormat());
        Dialog::registerOpen(dialog);
        dialog->reopen();
        page = dialog->content;
    }
    // The names of the shown widgets, in a fixed order.
    std::string shown() const
    {
        // One member stands for its whole group, which is enough only because expectGroupsWhole()
        // checks the rest. The table's order is the word order of the expected strings, so moving
        // a row here breaks them.
        const std::pair<const char*, std::shared_ptr<UiComponent>> named[] = {
            {"start", page->startGroup.back()},
            {"remote", page->remoteMenuGroup.front()},
            {"zpoi", page->zpoiMenuGroup.front()},
            {"rq", page->rqMenuGroup.front()},
            {"back", page->backButton},
            {"tooltip", page->externalTooltip},
            {"cancel", page->cancelButton},
            {"summary", page->summaryButton},
            {"file", page->selectFileButton},
            {"update", page->updateButton},
            {"retry", page->retryButton},
            {"done", page->doneButton},
            {"selector", page->zpoiSelector},
        };
        std::string out;
        for (const auto& [name, c] : named)
            if (!c->hidden)
                out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    }
    // Every group moves together.
    void expectGroupsWhole() const
    {
        for (const auto* group : {&page->startGroup, &page->remoteMenuGroup, &page->zpoiMenuGroup, &page->rqMenuGroup})
            for (const auto& c : *group)
                EXPECT_EQ(c->hidden, group->front()->hidden);
    }

    std::shared_ptr<UpdateFwDialog> dialog;
    std::shared_ptr<UpdateFwContent> page;
};

TEST_F(UpdateFwContentTest, WhatEachStatusKindAndStartingPointShows)
{
    open();
    using SP = UpdateList::StartingPoint;
    struct Case {
        int status;
        int kind;
        SP point;
        bool fromFile;
        const char* expected;
        // Expected for both the update and the file button; false only in the rows with status 5
        // or 6.
        bool updateInert;
    };
    // The rows run on one open page with no reset between them, so each also proves that update()
    // hides what the row before had shown: status 7 must empty the page right after "cancel file
    // selector". A batch start swaps cancel for the summary button and drops update, as the two
    // rows with status 4 and kind 2 show.
    const Case cases[] = {
        {0, -1, SP::Manual, false, "start tooltip", true},
        {1, -1, SP::Manual, false, "remote back tooltip", true},
        {2, -1, SP::Manual, false, "zpoi back tooltip", true},
        {3, -1, SP::Manual, false, "rq back tooltip", true},
        {4, 2, SP::Manual, false, "cancel update", true},
        {5, 2, SP::Manual, false, "cancel update", false},
        {6, 7, SP::Manual, false, "cancel update selector", false},
        {5, 7, SP::Manual, false, "cancel update selector", false},
        {4, 7, SP::Manual, true, "cancel file", true},
        {5, 7, SP::Manual, true, "cancel file selector", false},
        {7, 2, SP::Manual, false, "", true},
        {8, 2, SP::Manual, false, "cancel retry", true},
        {11, 2, SP::Manual, false, "done", true},
        {0, -1, SP::Batch, false, "start tooltip summary", true},
        {4, 2, SP::Batch, false, "summary", true},
        {5, 7, SP::Batch, false, "summary", false},
        {7, 7, SP::Batch, false, "summary", true},
        {8, 2, SP::Batch, false, "summary retry", true},
        {11, 2, SP::Batch, false, "summary done", true},
    };
    for (const auto& c : cases) {
        std::ostringstream name;
        name << "status " << c.status << ", kind " << c.kind << (c.point == SP::Batch ? ", batch" : ", manual")
             << (c.fromFile ? ", from file" : "");
        SCOPED_TRACE(name.str());
        manager->status = c.status;
        manager->selection = c.kind;
        manager->updateList.startingPoint = c.point;
        manager->updateFromFile = c.fromFile;
        page->update();
        EXPECT_EQ(shown(), c.expected);
        expectGroupsWhole();
        // The two flags are checked even where the buttons are hidden: a batch at status 5 shows
        // only the summary, yet neither flag may be set.
        EXPECT_EQ(page->updateDisabled, c.updateInert);
        EXPECT_EQ(page->selectFileDisabled, c.updateInert);
        if (!page->updateButton->hidden) {
            EXPECT_EQ(page->updateButton->isInactive(), c.updateInert);
        }
    }
}

TEST_F(UpdateFwContentTest, TheRqTilesAndTheFileBoxFollowTheDeveloperSwitches)
{
    struct Case {
        bool rqLight;
        bool fromFile;
        std::vector<float> tiles;
    };
    // Neighbouring tiles are 167 apart. A third tile moves the first left by half a step, 243 -
    // 83.5 = 159.5, so the middle of the row stays where it was.
    const Case cases[] = {{false, false, {243.0f, 410.0f}}, {true, true, {159.5f, 326.5f, 493.5f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rqLight);
        Developer::enableRqLightUpdate = c.rqLight;
        Developer::firmwareFromFile = c.fromFile;
        open();
        EXPECT_EQ(dialog->rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
        std::vector<float> lefts;
        for (const auto& tile : page->rqMenuGroup)
            lefts.push_back(tile->rect.x1 - dialog->rect.x1);
        EXPECT_EQ(lefts, c.tiles);
        EXPECT_EQ(page->fileCheckBox != nullptr, c.fromFile);
        EXPECT_EQ(page->startGroup.size(), c.fromFile ? 5u : 4u);
        dialog->close();
        // The dialog list is shared, so this round's dialog is taken out before the next open()
        // lists another.
        Dialog::clearAll();
    }
}

TEST_F(UpdateFwContentTest, HoveringATileFillsTheTooltipAndThereIsNoCircleWithoutProgress)
{
    open();
    manager->status = 0;
    manager->selection = -1;
    page->update();
    auto tile = std::dynamic_pointer_cast<Button>(page->startGroup[1]);
    ASSERT_TRUE(tile);
    const vec2 at = tile->rect.getCenter();
    auto move = mouseMoveAt(int(at.x), int(at.y));
    dialog->mouseMove(move);
    EXPECT_EQ(page->externalTooltip->text,
              "Choose this option to update your Kestrelon\nRQ remote or RQ zuvevu Ziv controller.");
    auto away = mouseMoveAt(5, 5);
    dialog->mouseMove(away);
    EXPECT_EQ(page->externalTooltip->text, "");

    // Updating: no tiles over the middle, where the circle is.
    manager->status = 7;
    manager->selection = 2;
    page->update();
    // Samples 24 points around the dialog's centre: six radii from 56 to 76, each above, right,
    // below and left. The page is marked dirty so that it is drawn again with the current
    // progress.
    auto ringPixels = [&] {
        dialog->content->dirty = true;
        Dialog::List list = Dialog::openDialogs();
        Dialog::drawAll(list);
        auto pixels = render();
        std::vector<ColorA8u> ring;
        for (float r = 56.0f; r <= 76.0f; r += 4.0f)
            for (const vec2& d : {vec2(0, -1), vec2(1, 0), vec2(0, 1), vec2(-1, 0)})
                ring.push_back(pixels.getPixel(ivec2(vec2(640.0f, 400.0f) + d * r)));
        return ring;
    };
    ASSERT_EQ(page->progress, -1);
    const auto background = ringPixels();
    for (const auto& p : background)
        EXPECT_EQ(p, background.front()) << "nothing drawn where the ring would be";
    page->progress = 50;
    setTarget(ivec2(1280, 800));
    const auto drawn = ringPixels();
    // One differing sample out of 24 is enough, so the test does not depend on the ring's exact
    // width or on which part is filled at 50.
    EXPECT_NE(drawn, background) << "the ring shows from 0 up";
}

// The wizard's page for an update that cannot tell which prop came back: every line of it, measured
// with the font it is drawn in, lies inside the page's text area.
TEST_F(UpdateFwContentTest, TheCannotTellPageStaysInsideThePage)
{
    open();
    for (const char* detail : {ZpoiRestartWatch::untoldDetail, ZpoiRestartWatch::severalDetail}) {
        SCOPED_TRACE(detail);
        manager->selection = fwkind::zpoi;
        manager->finishUpdate(ZpoiDevice::makeFailedText(ZpoiRestartWatch::unsureError, detail), true);
        ASSERT_EQ(manager->getStatus(), UpdateFwManager::FinishedError);
        // The text is looked up only after these two calls, so that it is the one for the finished
        // status and not an earlier one.
        page->newRender();
        page->update();
        std::shared_ptr<FormatedPage> text;
        for (const auto& c : page->components)
            if (auto p = std::dynamic_pointer_cast<FormatedPage>(c))
                text = p;
        ASSERT_TRUE(text);
        const float left = text->rect.x1 + text->margin.x;
        const float right = text->rect.x2 - text->margin.x;
        // Wrapping can split the searched phrase over two lines, so the lines are joined with
        // spaces before the search.
        std::string all;
        for (const auto& line : text->layoutLines()) {
            SCOPED_TRACE(line.text);
            all += line.text + " ";
            EXPECT_GE(line.baseline.x, left);
            EXPECT_LE(line.baseline.x + Draw::textWidth(line.text, line.fontSize).x, right);
        }
        EXPECT_NE(all.find("cannot tell which prop came back"), std::string::npos) << all;
    }
}

TEST_F(UpdateFwContentTest, OpeningTwiceTellsTheDeviceListOnceAndClosingAbortsOnlyARadioProp)
{
    // Capturing starts before open(), or the line of the first opening would be missed. open()
    // already opens the dialog, so the reopen() after it is the second opening and must log
    // nothing more.
    LogCapture log;
    open();
    dialog->reopen();
    EXPECT_EQ(log.count("opened dialog = turn on update"), 1);
    dialog->close();
    dialog->close();
    EXPECT_EQ(log.count("set closed dialog = turn off update"), 1);

    // Closing leaves a radio prop's update, not a remote's own; a menu starts over.
    struct Case {
        int kind;
        int status;
        int kindAfter;
        int statusAfter;
    };
    // Kind 2 at status 4 goes back to no selection and status 0; kind 0 at status 7 is left as it
    // is; with nothing chosen, menu status 3 returns to 0.
    for (const Case c : {Case{2, 4, -1, 0}, Case{0, 7, 0, 7}, Case{-1, 3, -1, 0}}) {
        SCOPED_TRACE(c.kind);
        // The dialog was left closed by the step before, so it is opened again before the state is
        // written and close() has an open dialog to act on.
        dialog->reopen();
        manager->selection = c.kind;
        manager->status = c.status;
        dialog->close();
        EXPECT_EQ(manager->selection.load(), c.kindAfter);
        EXPECT_EQ(manager->status.load(), c.statusAfter);
    }
}

} // namespace
} // namespace ks::test
