// The upload dialog with radio props behind a simulated remote: which of them are listed, named
// and offered "Format Memory", their bank rows, and an upload that goes on after Escape.
#include "UploadFixture.h"

#include "comm/remote/SlaveDevice.h"
#include "sim/RemoteSim.h"
#include "ui/CheckBox.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class UploadRadioPropsTest : public test::UploadFixture {
protected:
    // A remote with firmware of `date` and two props, "Near" in range and "Far" out of it.
    void plugRemote(const std::string& date)
    {
        sim::RemoteSim::State state;
        state.date = date + "120000";
        remote.setState(state);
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
                return handles.size() == 2 && std::all_of(handles.begin(), handles.end(), [](const auto& h) {
                           return h->getModelType() == 1 && h->getSlaveDevice()->banksLoaded;
                       });
            },
            std::chrono::seconds(30)));
    }

    std::shared_ptr<UploadSelectDevice> rowNamed(const std::string& name)
    {
        for (const auto& row : deviceRows())
            if (row->handle->getName() == name)
                return row;
        return nullptr;
    }

    sim::RemoteSim remote;
};

TEST_F(UploadRadioPropsTest, formatMemoryNeedsARemoteFrom20180814AndThePropInRange)
{
    plugRemote("20180813");
    open();
    auto near = rowNamed("Near");
    ASSERT_TRUE(near);
    click(centreOf(near->rect));
    EXPECT_TRUE(dialog->banksPage->formatButton->hidden);
    for (const auto& row : dialog->banksPage->bankRows)
        EXPECT_FALSE(row->hidden);
    EXPECT_EQ(dialog->banksPage->bankRows[0]->fullName, "Old");

    // Rows wait for the prop's bank list.
    near->handle->getSlaveDevice()->banksLoaded = false;
    frame();
    for (const auto& row : dialog->banksPage->bankRows)
        EXPECT_TRUE(row->hidden);
}

TEST_F(UploadRadioPropsTest, aPropOutOfRangeGetsNoFormatNoRenameAndLeavesWithTheHeaderSwitch)
{
    plugRemote("20180814");
    open();
    auto near = rowNamed("Near");
    auto far = rowNamed("Far");
    ASSERT_TRUE(near && far);
    click(centreOf(near->rect));
    EXPECT_FALSE(dialog->banksPage->formatButton->hidden);

    click(centreOf(far->rect));
    EXPECT_TRUE(far->isPrimary());
    EXPECT_EQ(far->cachedStatus, DeviceStatus::notAvailable);
    EXPECT_TRUE(dialog->banksPage->formatButton->hidden);
    doubleClick(centreOf(far->getNameField().boxRect()));
    EXPECT_FALSE(far->isEditing());
    doubleClick(centreOf(near->getNameField().boxRect()));
    EXPECT_TRUE(near->isEditing());
    key(fw::key::Return);

    // "Active:" on, then the next opening lists the props in range only.
    click(centreOf(dialog->headerPage->checkBox->box.rect));
    EXPECT_TRUE(connectedDevicesOnly);
    key(fw::key::Escape);
    dialog->reopen();
    frame();
    ASSERT_EQ(deviceRows().size(), 1u);
    EXPECT_EQ(deviceRows()[0]->handle->getName(), "Near");
}

TEST_F(UploadRadioPropsTest, escapeDuringAnUploadLeavesItRunningAndReopeningShowsItsState)
{
    plugRemote("20210803");
    addGroup("Show", {{{0, 1000}, {1000, 3000}}});
    open();
    click(centreOf(rowNamed("Near")->rect));
    key('2', U'2');
    ASSERT_EQ(manager->getRelations().size(), 1u);
    key(fw::key::Escape);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(devices->getOpenDialogCount(), 0);
    // The main window keeps polling the uploads while the dialog is closed.
    ASSERT_TRUE(test::waitFor([&] {
        manager->update();
        return manager->getRelations().empty() && devices->isRemoteUploading();
    }));
    dialog->reopen();
    frame();
    auto near = rowNamed("Near");
    EXPECT_TRUE(near->cachedStatus <= 100 || near->cachedStatus == DeviceStatus::waiting) << near->cachedStatus;
    ASSERT_TRUE(test::waitFor([&] {
        frame();
        auto p = remote.prop("0x2a");
        return p && p->fileName == "Show" && p->fileBank == 2 && !devices->isRemoteUploading();
    }));
    EXPECT_TRUE(test::waitFor([&] {
        frame();
        return rowNamed("Near")->cachedStatus >= DeviceStatus::ready;
    }));
}

} // namespace
} // namespace ks
