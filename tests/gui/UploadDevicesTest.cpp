// The upload dialog's device page over simulated pixel props: which devices are selected and
// primary after clicks with and without Shift and Cmd, what a row shows for each device state,
// devices connected while the dialog is open or closed (they choose nothing, also one arriving as
// another leaves), a prop lost at an upload coming back, and renaming a device in its row.
#include "UploadFixture.h"

#include "comm/zpoi/ZpoiDevice.h"
#include "sim/ZpoiSim.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using sim::ZpoiSim;

class UploadDevicesTest : public test::UploadFixture {
protected:
    // Props plugged in and found, named "Prop 0", "Prop 1"...
    void plugIn(std::vector<std::unique_ptr<ZpoiSim>>& sims, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<ZpoiSim>());
            sims.back()->setDeviceName("Prop " + std::to_string(i));
            sims.back()->plugIn();
        }
    }
};

TEST_F(UploadDevicesTest, clicksChooseTheSelectedDevicesAndThePrimaryOne)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 3);
    discover(3);
    open();
    // An opening chooses nothing: only a click does.
    EXPECT_EQ(selection(), ".. .. .. ");

    auto rows = deviceRows();
    sims[2]->clearCommands();
    click(centreOf(rows[2]->rect));
    EXPECT_EQ(selection(), ".. .. sp ");
    // The clicked pixel prop blinks to show which one it is.
    EXPECT_TRUE(test::waitFor([&] { return sims[2]->countCommands("l0x0f0f0f") == 1; }));

    // A click in the gap between two rows changes nothing.
    click(vec2(rows[0]->rect.x1 + 50.0f, rows[0]->rect.y2 + 5.0f));
    EXPECT_EQ(selection(), ".. .. sp ");

    click(centreOf(rows[0]->rect), fw::mods::Shift);
    EXPECT_EQ(selection(), "sp s. s. ");

    // Reopened, the rows are rebuilt without an anchor: Shift takes the clicked row alone.
    dialog->close();
    dialog->reopen();
    frame();
    rows = deviceRows();
    click(centreOf(rows[1]->rect), fw::mods::Shift);
    EXPECT_EQ(selection(), ".. sp .. ");
    click(centreOf(rows[2]->rect), fw::mods::Shift);
    EXPECT_EQ(selection(), ".. s. sp ");

    // Cmd (Ctrl on Linux) on the primary row lets it go and promotes the first selected one.
    click(centreOf(rows[2]->rect), fw::mods::Cmd);
    EXPECT_EQ(selection(), ".. sp .. ");
    click(centreOf(rows[0]->rect), fw::mods::Cmd);
    EXPECT_EQ(selection(), "sp s. .. ");
    click(centreOf(rows[0]->rect), fw::mods::Cmd);
    EXPECT_EQ(selection(), ".. sp .. ");
    click(centreOf(rows[1]->rect), fw::mods::Cmd);
    EXPECT_EQ(selection(), ".. .. .. ");
    EXPECT_EQ(devices->getUploadSelectedHandle(), nullptr);
}

TEST_F(UploadDevicesTest, aRowShowsTheDeviceStateInItsBoxAndABarInTheBankColour)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 1);
    discover(1);
    open();
    choose();
    auto row = deviceRows().front();
    auto zpoi = row->handle->getZpoiDevice();
    ASSERT_TRUE(zpoi);
    EXPECT_EQ(row->cachedStatus, DeviceStatus::ready);
    EXPECT_EQ(row->getBoxLabelText(), "160");
    EXPECT_EQ(row->getBoxPicture(), nullptr);

    zpoi->uploadBank = 2;
    zpoi->uploadProgress = 50;
    frame();
    EXPECT_EQ(row->getBoxLabelText(), "50%");
    EXPECT_TRUE(row->isInProgress());
    EXPECT_EQ(row->progressBarRect(), Rectf(row->rect.x1, row->rect.y1, row->rect.x1 + 99.0f, row->rect.y2));
    EXPECT_EQ(bankColorOf(row->getUploadBank()), Color(0.1f, 0.9f, 0.11f));
    // The bar is clipped in window pixels: from the row's left edge within the page, at the
    // content scale, over the whole window height.
    EXPECT_EQ(row->progressClip(1.0f, 800.0f), (std::array<int, 4>{30, 0, 99, 800}));
    EXPECT_EQ(row->progressClip(2.0f, 800.0f), (std::array<int, 4>{60, 0, 198, 1600}));

    // The erase before a write shows grey.
    zpoi->eraseProgress = 30;
    frame();
    EXPECT_EQ(row->getBoxLabelText(), "30%");
    EXPECT_EQ(bankColorOf(row->getUploadBank()), Color(0.442f, 0.442f, 0.458f));
    zpoi->eraseProgress = 0;
    zpoi->uploadProgress = -1;

    Color background, box, text;
    zpoi->isWaiting = true;
    frame();
    EXPECT_EQ(row->cachedStatus, DeviceStatus::waiting);
    EXPECT_EQ(row->getBoxPicture(), UiTextures::handleWaiting);
    row->getColors(background, box, text);
    EXPECT_EQ(box, background);

    zpoi->failUpload(0, "test");
    frame();
    EXPECT_EQ(row->cachedStatus, DeviceStatus::messageWaiting);
    EXPECT_EQ(row->getBoxPicture(), UiTextures::handleWarning);

    zpoi->isFormatting = true;
    frame();
    EXPECT_EQ(row->cachedStatus, DeviceStatus::notAvailable);
    EXPECT_EQ(row->getBoxPicture(), nullptr);
    row->getColors(background, box, text);
    EXPECT_EQ(text, Color(0.442f, 0.442f, 0.458f)); // selected row
    row->handle->deselect();
    row->handle->setUploadSelected(false);
    row->getColors(background, box, text);
    EXPECT_EQ(text, Color(0.159f, 0.159f, 0.159f));
    zpoi->isFormatting = false;
}

TEST_F(UploadDevicesTest, aDeviceConnectedWhileOpenChangesNoChoiceNorAtTheNextOpening)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 1);
    discover(1);
    open();
    click(centreOf(deviceRows().front()->rect));
    EXPECT_EQ(selection(), "sp ");

    ZpoiSim late;
    late.setDeviceName("Late");
    late.plugIn();
    ASSERT_TRUE(test::waitFor([&] {
        devices->checkDevices();
        frame();
        return deviceRows().size() == 2 && deviceRows()[1]->handle->getModelType() > 0;
    }));
    EXPECT_EQ(selection(), "sp .. ");
    EXPECT_EQ(dialog->devicesPage->size.y, 48.0f);

    // Seen while the dialog was open, it is no newcomer when it opens again.
    dialog->close();
    dialog->show();
    frame();
    EXPECT_EQ(selection(), "sp .. ");
}

TEST_F(UploadDevicesTest, aDeviceSwappedForAnotherBetweenTwoFramesGetsItsRowAndChoosesNothing)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 2);
    discover(2);
    open();
    click(centreOf(deviceRows().front()->rect));
    EXPECT_EQ(selection(), "sp .. ");

    // One leaves and another arrives with no frame between: the count stays 2.
    sims[1]->unplug();
    ZpoiSim late;
    late.setDeviceName("Late");
    late.plugIn();
    ASSERT_TRUE(test::waitFor([&] {
        devices->checkDevices();
        const auto handles = devices->getDeviceHandles();
        return handles.size() == 2 && std::any_of(handles.begin(), handles.end(), [](const auto& h) {
                   return h->getName() == "Late" && h->getModelType() > 0;
               });
    }));
    // "s" selected, "p" primary, "." neither, by name.
    const auto choice = [&] {
        std::string s;
        for (const auto& row : deviceRows())
            s += row->handle->getName() + (row->isSelected() ? " s" : " .") + (row->isPrimary() ? "p " : ". ");
        return s;
    };
    frame();
    EXPECT_EQ(choice(), "Prop 0 sp Late .. ");

    // Seen while the dialog was open, it is no newcomer when it opens again.
    dialog->close();
    dialog->show();
    frame();
    EXPECT_EQ(choice(), "Prop 0 sp Late .. ");
}

// The choice is the performer's clicks: a device that arrives while the dialog is closed is not
// chosen when it opens, nor when the one chosen has left meanwhile.
TEST_F(UploadDevicesTest, aDeviceArrivingWhileTheDialogIsClosedIsChosenByNoOpening)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 1);
    discover(1);
    open();
    click(centreOf(deviceRows().front()->rect));
    ASSERT_EQ(selection(), "sp ");
    dialog->close();

    ZpoiSim late;
    late.setDeviceName("Late");
    late.plugIn();
    const auto listed = [&](size_t count) {
        return test::waitFor([&] {
            devices->checkDevices();
            const auto handles = devices->getDeviceHandles();
            return handles.size() == count &&
                   std::all_of(handles.begin(), handles.end(), [](const auto& h) { return h->getModelType() > 0; });
        });
    };
    ASSERT_TRUE(listed(2));
    dialog->reopen();
    frame();
    EXPECT_EQ(selection(), "sp .. ");
    dialog->close();

    // The chosen one leaves while the dialog is closed: none is chosen.
    sims[0]->unplug();
    ASSERT_TRUE(listed(1));
    dialog->reopen();
    frame();
    EXPECT_EQ(selection(), ".. ");
    EXPECT_EQ(devices->getUploadSelectedHandle(), nullptr);
    EXPECT_EQ(dialog->banksPage->getShownMessage(), UploadBanks::noDeviceChosenText);
}

// A prop lost while a show was on its way keeps its row until it comes back: then its live row
// alone stands for it, with the choice the lost row held. Another prop that can be it as well
// (the same serial number and name) leaves it unsure: the lost row stays.
TEST_F(UploadDevicesTest, aLostPropBackWhileTheDialogIsOpenIsListedOnceAndKeepsItsChoice)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 2);
    discover(2);
    open();
    click(centreOf(deviceRows()[1]->rect));
    waitIdle();
    const auto lost = deviceRows()[1]->handle;
    const std::string serial = sims[1]->usbSerial();
    lost->getZpoiDevice()->isWaiting = true;
    frame();
    sims[1]->unplug();
    ASSERT_TRUE(test::waitFor([&] {
        devices->checkDevices();
        frame();
        return deviceRows().size() == 1 && dialog->devicesPage->getDepartedRows().size() == 1;
    }));
    EXPECT_EQ(selection(), ".. ");
    EXPECT_TRUE(dialog->devicesPage->getDepartedRows().front()->isPrimary());

    // Two that can each be it: neither takes its place.
    ZpoiSim first;
    ZpoiSim second;
    for (ZpoiSim* twin : {&first, &second}) {
        twin->setDeviceName("Prop 1");
        twin->setUsbSerial(serial);
        twin->plugIn();
    }
    const auto rowsNamed = [&](size_t count) {
        return test::waitFor([&] {
            devices->checkDevices();
            frame();
            const auto rows = deviceRows();
            return rows.size() == count && std::all_of(rows.begin(), rows.end(), [](const auto& r) {
                       return r->handle->getModelType() > 0 && r->handle->getName() != "Pixel prop";
                   });
        });
    };
    ASSERT_TRUE(rowsNamed(3));
    EXPECT_EQ(dialog->devicesPage->getDepartedRows().size(), 1u);
    EXPECT_EQ(selection(), ".. .. .. ");

    // One of them goes: the other is the prop, listed once and chosen as it was.
    second.unplug();
    ASSERT_TRUE(rowsNamed(2));
    EXPECT_TRUE(dialog->devicesPage->getDepartedRows().empty());
    EXPECT_EQ(dialog->devicesPage->components.size(), 2u);
    EXPECT_EQ(selection(), ".. sp ");
    EXPECT_EQ(deviceRows()[1]->handle->getName(), "Prop 1");
    EXPECT_FALSE(lost->isSelected());
    EXPECT_FALSE(lost->getUploadSelected());
}

TEST_F(UploadDevicesTest, aRenameSendsTheNameWithoutControlCharactersAndOnlyWhenChanged)
{
    std::vector<std::unique_ptr<ZpoiSim>> sims;
    plugIn(sims, 1);
    discover(1);
    open();
    auto row = deviceRows().front();
    EXPECT_EQ(row->getNameField().getText(), "Prop 0");

    doubleClick(centreOf(row->getNameField().boxRect()));
    ASSERT_TRUE(row->isEditing());
    sims[0]->clearCommands();
    row->getNameField().setText("Be\tt\rta\x01");
    key(fw::key::Return);
    EXPECT_FALSE(row->isEditing());
    EXPECT_TRUE(test::waitFor([&] { return sims[0]->deviceName() == "Betta"; }));
    EXPECT_EQ(sims[0]->countCommands("jBetta"), 1);
    EXPECT_TRUE(test::waitFor([&] {
        frame();
        return row->getNameField().getText() == "Betta";
    }));

    sims[0]->clearCommands();
    doubleClick(centreOf(row->getNameField().boxRect()));
    ASSERT_TRUE(row->isEditing());
    key(fw::key::Return);
    EXPECT_EQ(sims[0]->countCommands("j"), 0);
}

} // namespace
} // namespace ks
