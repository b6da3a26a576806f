// One row of the batch update list over a real pixel prop's entry: its colours by firmware
// status, connection and update state, the progress bar under the status column, the shortened
// name, and what a click does (mark and ping, mark only on the button or during a batch, nothing
// when scrolled out of view).
#include "gui/firmware/FirmwareScreensFixture.h"

#include "comm/AbstractSerial.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "support/LogCapture.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"

namespace ks::test {
namespace {

// Each test builds a single row without its dialog and feeds it from a real update entry. Data
// flows from the simulated prop to the entry when the update list is refreshed, and from the entry
// to the row's info, labels and button on row->update(), so a test that changes device data does
// both, in that order, before it looks. Looks are checked through label colours and drawn pixels,
// clicks through the entry's mark, the log and the commands the simulator received.
class BatchUpdateLineTest : public FirmwareScreensFixture {
protected:
    // The offset (14, 25) puts the row at (306 + 14, 417 + 25) = (320, 442). The first update
    // fills the labels, so a test can check them at once.
    std::shared_ptr<BatchUpdateLine> makeRow(const DeviceForUpdateRef& entry)
    {
        auto row = std::make_shared<BatchUpdateLine>(area, clip, vec2(14.0f, 25.0f), entry, manager);
        row->update();
        return row;
    }
    // The press goes straight to the component, with no window in between to filter it. The row
    // itself has to refuse points outside its rect or its visible part.
    static void press(UiComponent& target, vec2 at)
    {
        auto down = leftPressAt(int(at.x), int(at.y));
        target.mouseDown(down);
    }

    Rectf area{306.0f, 417.0f, 974.0f, 592.0f};
    // Equal to the area at first, but a member of its own: the scroll case narrows it after the
    // row was made, and the row must see the new value.
    Rectf clip{306.0f, 417.0f, 974.0f, 592.0f};
};

TEST_F(BatchUpdateLineTest, ColoursFollowFirmwareStatusConnectionAndState)
{
    addZpoi("ZPOI4_72_v0.30_x");
    discover(1);
    const auto entry = manager->updateList.getZpois().at(0);
    // The cases below expect the colours of an outdated prop, so the test stops here if the prop
    // is not seen as one.
    ASSERT_EQ(entry->getFwStatusLocked(), 2);
    auto row = makeRow(entry);
    EXPECT_EQ(row->rect, Rectf(320.0f, 442.0f, 960.0f, 467.0f));
    EXPECT_EQ(row->nameLabel->rect.x1, 320.0f + 15.0f);
    // The button starts 613 px into the 640 px row and 4 px below its top.
    EXPECT_EQ(row->updateButton->rect.getUpperLeft(), vec2(320.0f + 613.0f, 446.0f));

    struct Case {
        const char* name;
        int state;
        bool marked;
        ColorA text;
        ColorA status;
        bool button;
        ColorA buttonColour;
    };
    const ColorA white = BatchUpdateLine::white, amber = BatchUpdateLine::amber, red = BatchUpdateLine::red;
    const Case connected[] = {
        {"out of date", updstate::idle, false, white, amber, true, amber},
        {"in error", updstate::error, false, white, red, true, red},
        {"updating", updstate::updating, false, white, white, false, amber},
    };
    // One row goes through all the cases, so each update must also undo what the case before it
    // set.
    for (const auto& c : connected) {
        SCOPED_TRACE(c.name);
        entry->setState(c.state);
        row->update();
        EXPECT_EQ(row->nameLabel->color, c.text);
        EXPECT_EQ(row->statusLabel->color, c.status);
        EXPECT_EQ(!row->updateButton->hidden, c.button);
        // A hidden button's colour does not matter, so the value given for the updating case is
        // not compared.
        if (c.button) {
            EXPECT_EQ(row->updateButton->colorText, c.buttonColour);
        }
    }
    entry->setState(updstate::done);
    manager->updateList.refresh();
    row->update();
    EXPECT_EQ(row->info.statusText, "Done");
    EXPECT_TRUE(row->updateButton->hidden) << "a done entry is up to date";
    EXPECT_EQ(row->statusLabel->color, white);

    // Unplugged: dim unless marked, no button unless in error.
    entry->setState(updstate::idle);
    // Destroying the simulator unplugs the prop. The entry is still held here, so it outlives its
    // device and can be shown as disconnected.
    zpois.clear();
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        manager->updateList.refresh();
        return !entry->isConnected();
    }));
    row->update();
    EXPECT_EQ(row->nameLabel->color, BatchUpdateLine::dim);
    EXPECT_EQ(row->statusLabel->color, BatchUpdateLine::dim);
    EXPECT_TRUE(row->updateButton->hidden);
    // The prop is still gone: the mark alone brings the name back to white.
    entry->setMarked();
    row->update();
    EXPECT_EQ(row->nameLabel->color, white);
    entry->setState(updstate::error);
    row->update();
    // An error outranks the missing connection, for the colour as well as for the button.
    EXPECT_EQ(row->statusLabel->color, red);
    EXPECT_FALSE(row->updateButton->hidden);
}

TEST_F(BatchUpdateLineTest, TheBarGrowsUnderTheStatusAndALongNameIsShortened)
{
    EXPECT_FLOAT_EQ(BatchUpdateLine::barWidth(50), 74.0f);
    // The full bar is 2 px narrower than its 150 px column, and 50 % gives 148 / 2 = 74.
    EXPECT_FLOAT_EQ(BatchUpdateLine::barWidth(100), 148.0f);
    float sum = 0.0f;
    for (float w : BatchUpdateLine::columns)
        sum += w;
    EXPECT_EQ(sum, BatchUpdateLine::width);

    addZpoi();
    discover(1);
    const auto entry = manager->updateList.getZpois().at(0);
    auto prop = devices->getZpoiDevices().at(0);
    entry->setState(updstate::updating);
    prop->fwProgress = 50;
    manager->updateList.refresh();
    auto row = makeRow(entry);
    // The percentage set on the prop has to reach the row first, or the pixel checks would say
    // nothing about the bar.
    ASSERT_EQ(row->info.progress, 50);
    row->draw();
    auto pixels = render();
    // 490 is the sum of the first three columns, 230 + 130 + 130, so this is where the status
    // column starts. The sampled line is 20 px down in the 25 px row.
    const int barLeft = 320 + 490;
    const int y = 442 + 20;
    // pixels is captured by reference, so the same lambda reads the second picture once it has
    // been assigned. The ranges allow for small rounding of the colour.
    auto isBlue = [&](int x) {
        const auto p = pixels.getPixel(ivec2(x, y));
        return p.r < 10 && p.g > 110 && p.g < 130 && p.b > 195;
    };
    EXPECT_TRUE(isBlue(barLeft + 1));
    EXPECT_TRUE(isBlue(barLeft + 72));
    // The samples at 72 and 76 lie 2 px on either side of the expected end at 74.
    EXPECT_FALSE(isBlue(barLeft + 76)) << "74 px at 50 %";

    prop->fwProgress = -1;
    entry->setState(updstate::idle);
    manager->updateList.refresh();
    row->update();
    EXPECT_EQ(row->info.progress, -1);
    // The target is set up anew, so that blue from the first drawing is not taken for a bar.
    setTarget(ivec2(1280, 800));
    row->draw();
    pixels = render();
    EXPECT_FALSE(isBlue(barLeft + 1)) << "no bar without progress";

    // The name is put into the row's info and only the label is updated, as row->update() would
    // read the info from the entry again.
    row->info.name = std::string(60, 'W');
    row->nameLabel->update();
    const std::string& shown = row->nameLabel->displayText;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // 215 is the 230 px name column less the 15 px by which the label is inset.
    EXPECT_LE(Draw::textWidth(shown, 13.0f).x, 215.0f);
}

// Every status a row can say is drawn inside its status column, left of the update button, measured
// with the font it is drawn in: one too wide ends in "..." and shows whole as its tooltip.
TEST_F(BatchUpdateLineTest, EveryStatusStaysInsideItsColumn)
{
    addZpoi();
    discover(1);
    auto row = makeRow(manager->updateList.getZpois().at(0));
    const float left = row->rect.x1 + BatchUpdateLine::columns[0] + BatchUpdateLine::columns[1] +
                       BatchUpdateLine::columns[2];
    // The button stands inside the status column, so the text has 933 - 810 = 123 px, not the full
    // 150.
    const float right = row->updateButton->rect.x1;
    const std::string statuses[] = {"Out of date",
                                    "Update",
                                    "Firmware file missing",
                                    DeviceForUpdate::unidentifiedText,
                                    "Updating 100%",
                                    ZpoiForUpdate::restartingText,
                                    "Done",
                                    "Error",
                                    "Error, in boot mode",
                                    DeviceForUpdate::stoppedText,
                                    DeviceForUpdate::fileRefusedText,
                                    RemoteForUpdate::unsupportedText,
                                    ZpoiForUpdate::returnUnsureText};
    for (const auto& status : statuses) {
        SCOPED_TRACE(status);
        row->info.statusText = status;
        row->statusLabel->update();
        const auto& label = *row->statusLabel;
        const float drawn = Draw::textWidth(label.displayText, label.fontSize).x;
        EXPECT_GE(label.textPosition.x, left);
        EXPECT_LE(label.textPosition.x + drawn, right);
        // A text that fits is shown unchanged. Otherwise it must end in dots while the label keeps
        // the whole text.
        if (label.displayText != status) {
            EXPECT_EQ(label.displayText.substr(label.displayText.size() - 3), "...");
            EXPECT_EQ(label.lastText, status) << "whole in its tooltip";
        }
    }
}

TEST_F(BatchUpdateLineTest, AClickMarksAndPingsTheButtonOnlyMarksAndABatchOrTheScrollOnlyMark)
{
    auto& sim = addZpoi();
    discover(1);
    const auto entry = manager->updateList.getZpois().at(0);
    const auto prop = devices->getZpoiDevices().at(0);
    auto row = makeRow(entry);
    LogCapture log;

    sim.clearCommands();
    // 100 px into the row is the name column, far from the button at 613.
    press(*row, row->rect.getUpperLeft() + vec2(100.0f, 12.0f));
    EXPECT_TRUE(entry->isMarked());
    EXPECT_TRUE(log.contains("PING"));
    ASSERT_TRUE(waitFor([&] { return sim.countCommands("l0x000000") == 1; }));
    // The ping has to be received and the port idle again before the next part, or a late command
    // would be counted there and the update would meet a busy port.
    ASSERT_TRUE(waitFor([&] { return !prop->serial->busy; }));

    // The button: marks, starts that device's update, no ping.
    entry->clearMarked();
    sim.clearCommands();
    ASSERT_FALSE(row->updateButton->hidden);
    press(*row, row->updateButton->rect.getCenter());
    EXPECT_TRUE(entry->isMarked());
    // The log is never cleared in this test, so the count stays at the one ping of the first
    // click.
    EXPECT_EQ(log.count("PING"), 1);
    EXPECT_TRUE(log.contains("Update button pressed"));
    EXPECT_EQ(sim.countCommands("l0x0f0f0f"), 0);
    // The button has started a real update. It is stopped and the entry set to idle, so that the
    // following clicks start from a row at rest.
    manager->updateList.stopBatch();
    manager->updateList.setStartingPoint(UpdateList::StartingPoint::Manual, true);
    entry->setState(updstate::idle);

    // During a batch a click only moves the mark.
    entry->clearMarked();
    manager->updateList.setStartingPoint(UpdateList::StartingPoint::Batch, true);
    press(*row, row->rect.getUpperLeft() + vec2(100.0f, 12.0f));
    EXPECT_TRUE(entry->isMarked());
    EXPECT_EQ(log.count("PING"), 1);
    manager->updateList.setStartingPoint(UpdateList::StartingPoint::Manual, true);

    // A click on another row of the window is that row's: this one neither marks nor pings.
    entry->clearMarked();
    // This point is 12 px below the row's bottom edge, at the height of the next row.
    press(*row, row->rect.getLowerLeft() + vec2(100.0f, 12.0f));
    EXPECT_FALSE(entry->isMarked());
    EXPECT_EQ(log.count("PING"), 1);

    // Scrolled out of the window's view: no mark.
    entry->clearMarked();
    // The visible part now starts at 480, below the row's bottom at 467, so a press inside the
    // row's own rect must still be refused.
    clip = Rectf(306.0f, 480.0f, 974.0f, 592.0f);
    press(*row, row->rect.getUpperLeft() + vec2(100.0f, 12.0f));
    EXPECT_FALSE(entry->isMarked());
    EXPECT_EQ(log.count("PING"), 1);
}

} // namespace
} // namespace ks::test
