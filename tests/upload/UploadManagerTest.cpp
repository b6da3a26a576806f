// The upload list and its single selection, and the manager's rules for starting and dropping
// uploads.
#include "comm/DeviceList.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "props/DeviceConfig.h"
#include "support/ShowFixture.h"
#include "upload/UploadManager.h"
#include "upload/UploadRelation.h"

#include <gtest/gtest.h>

using namespace ks;

namespace {

// The strips made here differ in LED count alone, so nothing in these tests can hang on a
// difference in hardware.
DeviceSegment strip(int leds)
{
    return DeviceSegment(leds, HardwareParams(1300, 1000.0, 96.0f, 6));
}

// The manager works on the fixture's own group list, so a row chosen in the manager can be checked
// from both sides: in its items and in the groups' own selected state.
class UploadManagerTest : public test::ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        // Messages left by earlier work are thrown away, because the tests below compare exact
        // message counts.
        takeStatusMessages();
        DeviceList::Options options;
        // Without polling no device turns up during a test, which the "No device connected" case
        // relies on.
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
        manager = std::make_unique<UploadManager>(devices, list);
    }
    void TearDown() override { takeStatusMessages(); }

    // (group name, part, selected) of each row.
    std::string rows()
    {
        // Each row ends with a space, the last one too, so the expected strings need it as well:
        // "A0 W0* " is group A's part 0, then group W's part 0, selected.
        std::string s;
        for (const auto& item : manager->getItems())
            s += item.group->getName() + std::to_string(item.partIndex) + (item.selected ? "*" : "") + " ";
        return s;
    }
    std::string selectedGroups()
    {
        // The names are joined without a separator: if both W and B stayed selected this would
        // give "WB", so comparing with one letter also proves that the selection is single.
        std::string s;
        for (const auto& g : list->getGroups())
            if (g->isSelected())
                s += g->getName();
        return s;
    }

    // Declared before the manager, so the manager is destroyed first.
    std::shared_ptr<DeviceList> devices;
    std::unique_ptr<UploadManager> manager;
};

} // namespace

TEST_F(UploadManagerTest, aWheelOfThreePartsGivesThreeRowsAndTheFirstSelectedGroupWins)
{
    addGroups({makeGroup("A", {{{0, 100}}}), makeGroup("W", {{{0, 100}}}), makeGroup("B", {{{0, 100}}})});
    // The first strip is the whole prop and the second list its parts: 3 x 60 = 180 LEDs. The rows
    // come from the parts.
    named["W"]->setDeviceConfig(DeviceConfig(-1, 5, 5.0f, {strip(180)}, {strip(60), strip(60), strip(60)}));
    // Two groups are selected on purpose. Building the list keeps W, the first in list order,
    // marks its part 0 and deselects B.
    named["W"]->select();
    named["B"]->select();
    manager->createListForUpload();
    EXPECT_EQ(rows(), "A0 W0* W1 W2 B0 ");
    EXPECT_EQ(selectedGroups(), "W");

    // Nothing selected: the first row and its group.
    list->deselectAll();
    manager->createListForUpload();
    EXPECT_EQ(rows(), "A0* W0 W1 W2 B0 ");
    EXPECT_EQ(selectedGroups(), "A");
}

TEST_F(UploadManagerTest, selectionMovesWithWrapAround)
{
    addPlainGroups("ABC");
    manager->createListForUpload();
    // Going back from row 0 wraps to the last row, and the group selection follows the row.
    manager->selectPrevious();
    EXPECT_EQ(rows(), "A0 B0 C0* ");
    EXPECT_EQ(selectedGroups(), "C");
    manager->selectNext();
    EXPECT_EQ(rows(), "A0* B0 C0 ");
    manager->selectNext();
    EXPECT_EQ(rows(), "A0 B0* C0 ");
    EXPECT_EQ(selectedGroups(), "B");
    EXPECT_EQ(manager->getSelectedItem().group->getName(), "B");

    // With the selection cleared there is no item to return, so asking for one throws;
    // hasSelection() is the check to make first. The next step forward then starts at row 0.
    manager->clearSelection();
    EXPECT_FALSE(manager->hasSelection());
    EXPECT_THROW(manager->getSelectedItem(), std::runtime_error);
    manager->selectNext();
    EXPECT_EQ(rows(), "A0* B0 C0 ");
}

TEST_F(UploadManagerTest, aOneRowListKeepsItsRow)
{
    addPlainGroups("A");
    manager->createListForUpload();
    manager->selectNext();
    EXPECT_EQ(rows(), "A0* ");
    manager->selectPrevious();
    EXPECT_EQ(rows(), "A0* ");
}

TEST_F(UploadManagerTest, showNamesNumberThePartsOfMultiPartProps)
{
    // The relations need no handles to give a name. The number shown is the part index plus one,
    // so index 1 becomes "(2)", and a prop of one part gets no number.
    addGroups({makeGroup("Wheel", {{{0, 100}}}), makeGroup("Poi", {{{0, 100}}})});
    named["Wheel"]->setDeviceConfig(DeviceConfig(-1, 5, 5.0f, {strip(120)}, {strip(60), strip(60)}));
    EXPECT_EQ(UploadRelation(devices, {}, named["Wheel"], 0, 1).getShowName(), "Wheel (1)");
    EXPECT_EQ(UploadRelation(devices, {}, named["Wheel"], 1, 1).getShowName(), "Wheel (2)");
    EXPECT_EQ(UploadRelation(devices, {}, named["Poi"], 0, 1).getShowName(), "Poi");
}

TEST_F(UploadManagerTest, anEmptyGroupOrNoChosenDeviceStartsNothing)
{
    addGroups({makeGroup("Empty", {{}, {}}), makeGroup("Show", {{{0, 100}}})});
    manager->createListForUpload();
    // No device is connected here either, yet the message is about the empty track: that check
    // comes before the one for devices.
    manager->uploadTrackToBank(1);
    auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Uploaded track is empty.");
    EXPECT_FALSE(messages[0].replace);
    EXPECT_TRUE(manager->getRelations().empty());

    // A group of elements but no device connected: nothing, and the message says why.
    manager->selectNext();
    manager->uploadTrackToBank(1);
    messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No device connected: nothing was uploaded.");
    EXPECT_TRUE(manager->getRelations().empty());

    // No rows at all.
    UploadManager bare(devices, list);
    // This manager was given the same groups, but createListForUpload() was not called on it, so
    // it has no rows. That is reported ahead of the missing device.
    bare.uploadTrackToBank(1);
    EXPECT_TRUE(bare.getRelations().empty());
    messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No track selected: nothing was uploaded.");
}
