// Uploads from the manager through real device-list handles onto simulated pixel props.
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "export/ZpoiGenerator.h"
#include "sim/Rq2Sim.h"
#include "sim/ZpoiSim.h"
#include "support/PortSandbox.h"
#include "support/ShowFixture.h"
#include "support/Waiting.h"
#include "upload/UploadManager.h"

#include <gtest/gtest.h>

using namespace ks;

namespace {

class UploadToProps : public test::ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        resetProjectGlobals();
        showStartTime = 0;
        showEndTime = 3000;
        takeStatusMessages();
    }
    void TearDown() override
    {
        ZpoiGenerator::stopAll();
        takeStatusMessages();
        resetProjectGlobals();
    }

    // A list that has found and started every plugged-in prop.
    std::shared_ptr<DeviceList> findProps(size_t count)
    {
        DeviceList::Options options;
        options.startPolling = false;
        auto devices = std::make_shared<DeviceList>(std::move(options));
        EXPECT_TRUE(test::waitFor([&] {
            devices->checkDevices();
            auto handles = devices->getDeviceHandles();
            return handles.size() == count && std::all_of(handles.begin(), handles.end(), [](const auto& h) {
                       return h->getModelType() > 0 && !h->isPortBusy();
                   });
        }));
        return devices;
    }

    test::PortSandbox ports;
};

} // namespace

TEST_F(UploadToProps, twoPropsOfOneModelGetTheShowInTheChosenBank)
{
    sim::ZpoiSim a, b;
    a.plugIn();
    b.plugIn();
    auto devices = findProps(2);
    addGroups({makeGroup("Show", {{{0, 1000}, {1000, 3000}}})});
    UploadManager manager(devices, list);
    manager.createListForUpload();
    for (const auto& h : devices->getDeviceHandles())
        h->select();

    // The second call in the same frame finds the props waiting.
    manager.uploadTrackToBank(1);
    manager.uploadTrackToBank(1);
    ASSERT_EQ(manager.getRelations().size(), 1u);

    ASSERT_TRUE(test::waitFor([&] {
        manager.update();
        return manager.getRelations().empty();
    }));
    for (sim::ZpoiSim* s : {&a, &b})
        EXPECT_TRUE(test::waitFor([&] { return s->showOf(2).name == "Show"; })) << s->path();
    for (const auto& h : devices->getDeviceHandles())
        EXPECT_TRUE(test::waitFor([&] { return !h->isBusy() && !h->isWaiting(); }));
}

TEST_F(UploadToProps, anRq2DeviceGetsTheShowInTheChosenBank)
{
    sim::Rq2Sim rq2;
    rq2.plugIn();
    auto devices = findProps(1);
    auto handle = devices->getDeviceHandles().front();
    ASSERT_TRUE(handle->isRq2Handle());
    addGroups({makeGroup("Show", {{{0, 1000}, {1000, 3000}}})});
    UploadManager manager(devices, list);
    manager.createListForUpload();
    handle->select();

    manager.uploadTrackToBank(2);
    ASSERT_EQ(manager.getRelations().size(), 1u);
    ASSERT_TRUE(test::waitFor([&] {
        manager.update();
        return manager.getRelations().empty();
    }));
    EXPECT_TRUE(test::waitFor([&] { return !rq2.bankData(3).empty(); })) << rq2.path();
    EXPECT_EQ(rq2.files().at(rq2.bankUid(3)).name, "Show");
    EXPECT_TRUE(test::waitFor([&] { return !handle->isBusy() && !handle->isWaiting(); }));
}
