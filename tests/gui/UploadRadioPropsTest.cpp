// The upload dialog with radio props behind a simulated remote: "Format Memory" by the firmware
// date, and bank rows only once the prop's bank list is read.
#include "UploadFixture.h"

#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "sim/RemoteSim.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class UploadRadioPropsTest : public test::UploadFixture {
protected:
    // A remote with two props, "Near" in range and "Far" out of it; the firmware date the
    // props go by is then set to `date`.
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

} // namespace
} // namespace ks
