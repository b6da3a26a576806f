// The upload dialog with radio props behind a simulated remote: "Format Memory" by the firmware
// date and by range, bank rows only once the prop's bank list is read, no rename out of range,
// and the header's "Active:" box.
#include "UploadFixture.h"

#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "sim/RemoteSim.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class UploadRadioPropsTest : public test::UploadFixture {
protected:
    // A remote with two props, "Near" in range and "Far" out of it (listed, but it answers
    // nothing); the firmware date the props go by is then set to `date`.
    void plugRemote(int date)
    {
        remote.setState({});
        for (const auto& [id, flags, name] :
             {std::tuple<std::string, std::string, std::string>{"2a", "IG---+", "Near"}, {"2b", "IG---x", "Far"}}) {
            sim::RemoteSim::Prop prop;
            prop.address = "0x" + id;
            prop.listLine = "GRP>R:s;DA:" + id + ";FL:" + flags;
            prop.name = name;
            prop.productId = "K101";
            prop.infoLine = "INF>HW:RQ1;DT:20210803120000;PD:K101;UN:" + name;
            prop.bankLines = {"1:abcd1234 400 0 [Old]"};
            prop.totalMemory = 100000;
            prop.freeMemory = 90000;
            prop.outOfRange = flags.back() == 'x';
            remote.addProp(prop);
        }
        remote.plugIn();
        DeviceList::Options options;
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
        ASSERT_TRUE(test::waitFor(
            [&] {
                devices->checkDevices();
                auto handles = devices->getDeviceHandles();
                return handles.size() == 2 && std::any_of(handles.begin(), handles.end(), [](const auto& h) {
                           return h->getName() == "Near" && h->getModelType() == 1 && h->getSlaveDevice()->banksLoaded;
                       });
            },
            std::chrono::seconds(30)))
            << describe();
        for (const auto& h : devices->getDeviceHandles()) {
            h->getSlaveDevice()->rqFirmware->firmwareDate = date;
        }
    }

    std::string describe()
    {
        std::string s;
        for (const auto& h : devices->getDeviceHandles())
            s += h->getName() + " model " + std::to_string(h->getModelType()) + " banks " +
                 std::to_string(h->getSlaveDevice()->banksLoaded.load()) + "; ";
        return s;
    }

    std::shared_ptr<UploadSelectDevice> rowNamed(const std::string& name)
    {
        for (const auto& row : deviceRows())
            if (row->handle->getName() == name)
                return row;
        return nullptr;
    }

    std::shared_ptr<UploadSelectDevice> farRow()
    {
        for (const auto& row : deviceRows())
            if (row->handle->getSlaveDevice()->getCmdAddress() == "0x2b")
                return row;
        return nullptr;
    }

    sim::RemoteSim remote;
};

TEST_F(UploadRadioPropsTest, formatMemoryNeedsFirmwareFrom20180814AndRowsNeedTheBankList)
{
    plugRemote(20210803);
    open();
    auto near = rowNamed("Near");
    ASSERT_TRUE(near);
    click(centreOf(near->rect));
    auto& page = *dialog->banksPage;
    ASSERT_TRUE(page.primary && page.primary->isSlaveHandle());
    const auto prop = near->handle->getSlaveDevice();
    for (const auto& row : page.bankRows)
        EXPECT_FALSE(row->hidden);
    EXPECT_EQ(page.bankRows[0]->fullName, "Old");

    // The remote's link sets the date again now and then: each case sets it just before the
    // page looks.
    for (const auto& [date, shown] : {std::pair{20180813, false}, {20180814, true}, {20180813, false}}) {
        SCOPED_TRACE(date);
        prop->rqFirmware->firmwareDate = date;
        page.update();
        EXPECT_EQ(page.formatButton->hidden, !shown);
    }

    // No rows until the prop's bank list is read.
    prop->banksLoaded = false;
    page.update();
    for (const auto& row : page.bankRows)
        EXPECT_TRUE(row->hidden);
}

// A prop out of range can be neither renamed nor formatted, whatever its firmware date; the
// one in range next to it can.
TEST_F(UploadRadioPropsTest, aPropOutOfRangeStartsNoRenameAndOffersNoFormat)
{
    plugRemote(20210803);
    open();
    auto near = rowNamed("Near");
    auto far = farRow();
    ASSERT_TRUE(near && far);
    EXPECT_TRUE(near->handle->isInRange());
    EXPECT_FALSE(far->handle->isInRange());
    auto& page = *dialog->banksPage;

    click(centreOf(far->rect));
    frame();
    ASSERT_TRUE(page.primary);
    ASSERT_EQ(page.primary->getSlaveDevice(), far->handle->getSlaveDevice());
    far->handle->getSlaveDevice()->rqFirmware->firmwareDate = 20210803;
    page.update();
    EXPECT_TRUE(page.formatButton->hidden);
    doubleClick(centreOf(far->getNameField().boxRect()));
    EXPECT_FALSE(far->isEditing());

    click(centreOf(near->rect));
    frame();
    ASSERT_TRUE(page.primary);
    ASSERT_EQ(page.primary->getSlaveDevice(), near->handle->getSlaveDevice());
    near->handle->getSlaveDevice()->rqFirmware->firmwareDate = 20210803;
    page.update();
    EXPECT_FALSE(page.formatButton->hidden);
    doubleClick(centreOf(near->getNameField().boxRect()));
    EXPECT_TRUE(near->isEditing());
}

// "Active:" switched on and the dialog reopened: only the prop in range is listed; switched
// off again, both are.
TEST_F(UploadRadioPropsTest, theActiveBoxHidesPropsOutOfRangeOnReopen)
{
    plugRemote(20210803);
    open();
    ASSERT_EQ(deviceRows().size(), 2u);
    auto& box = *dialog->headerPage->checkBox;
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        click(centreOf(box.rect));
        ASSERT_EQ(connectedDevicesOnly, active);
        key(fw::key::Escape);
        ASSERT_FALSE(dialog->isOpen());
        devices->checkDevices();
        dialog->reopen();
        frame();
        const auto rows = deviceRows();
        ASSERT_EQ(rows.size(), active ? 1u : 2u);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r->handle->getName() == "Near"; }));
    }
}

// Escape while a radio prop takes a show leaves the transfer running; the reopened dialog
// shows it busy, then ready, and the prop ends with the show in the chosen bank.
TEST_F(UploadRadioPropsTest, escapeLeavesARadioUploadRunningAndReopeningShowsIt)
{
    plugRemote(20210803);
    addGroup("Show", {{{0, 1000}, {1000, 3000}}});
    open();
    auto near = rowNamed("Near");
    ASSERT_TRUE(near);
    click(centreOf(near->rect));
    key('2', U'2');
    EXPECT_EQ(currentBank, 1);
    key(fw::key::Escape);
    ASSERT_FALSE(dialog->isOpen());
    manager->update();

    dialog->reopen();
    frame();
    near = rowNamed("Near");
    ASSERT_TRUE(near);
    // A short transfer may already be over on a loaded machine; until it is, the row shows it.
    const bool shownBusy =
        near->getBoxPicture() == UiTextures::handleWaiting || near->getBoxLabelText().ends_with("%");
    const int status = near->handle->getStatus();
    EXPECT_TRUE(shownBusy || (status > 100 && status != DeviceStatus::waiting))
        << status << " " << near->getBoxLabelText();

    ASSERT_TRUE(test::waitFor(
        [&] {
            frame();
            return manager->getRelations().empty() && !devices->isRemoteUploading();
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(test::waitFor([&] {
        auto p = remote.prop("0x2a");
        return p && p->fileName == "Show" && p->fileBank == 2 && !p->file.empty();
    }));
    frame();
    const int after = near->handle->getStatus();
    EXPECT_TRUE(after > 100 && after != DeviceStatus::waiting && after != DeviceStatus::notAvailable) << after;
    EXPECT_NE(near->getBoxPicture(), UiTextures::handleWaiting);
    EXPECT_FALSE(near->getBoxLabelText().ends_with("%"));
}

} // namespace
} // namespace ks
