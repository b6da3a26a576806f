// Uploads from the manager through real device-list handles onto simulated pixel props.
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "export/ZpoiGenerator.h"
#include "sim/RemoteSim.h"
#include "sim/Rq2Sim.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/PortSandbox.h"
#include "support/ShowFixture.h"
#include "support/Waiting.h"
#include "upload/UploadManager.h"
#include "upload/UploadRelation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace ks;

namespace {

// The tests call the manager's update() themselves in place of a frame loop, and wait on a
// condition rather than for a fixed time.
class UploadToProps : public test::ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        resetProjectGlobals();
        // Set after the reset, so the reset cannot undo it. The range of 0 to 3000 covers both
        // elements of the shows used below.
        showStartTime = 0;
        showEndTime = 3000;
        takeStatusMessages();
    }
    void TearDown() override
    {
        // Generators are stopped before the project globals are reset, so that none is still
        // working while they change.
        ZpoiGenerator::stopAll();
        takeStatusMessages();
        resetProjectGlobals();
    }

    // A list that has found and started every plugged-in prop.
    std::shared_ptr<DeviceList> findProps(size_t count)
    {
        DeviceList::Options options;
        options.startPolling = false;
        options.probeReplyWaitMs = test::probeReplyWaitMs;
        auto devices = std::make_shared<DeviceList>(std::move(options));
        // The number of handles is not enough: a handle counts as ready once its model is known
        // and its port is free. This is an EXPECT because the function returns a value, which
        // ASSERT does not allow, so the list is returned even after a timeout.
        EXPECT_TRUE(test::passUntil(*devices, [&] {
            auto handles = devices->getDeviceHandles();
            return handles.size() == count && std::all_of(handles.begin(), handles.end(), [](const auto& h) {
                       return h->getModelType() > 0 && !h->isPortBusy();
                   });
        }));
        return devices;
    }

    // A fixture member, so it outlives the simulated props, which are locals of the tests.
    test::PortSandbox ports;
};

} // namespace

TEST_F(UploadToProps, twoPropsOfOneModelGetTheShowInTheChosenBank)
{
    // Both are left at their defaults, which makes them props of one model.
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
    // Handles already waiting for an upload are not taken again, so this call adds no second
    // relation.
    manager.uploadTrackToBank(1);
    ASSERT_EQ(manager.getRelations().size(), 1u);

    // The manager drops a relation once it has finished, so an empty list means that the upload
    // has ended.
    ASSERT_TRUE(test::waitFor([&] {
        manager.update();
        return manager.getRelations().empty();
    }));
    // The manager counts banks from zero and the simulated prop from one: bank 1 above is looked
    // up as 2 here.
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
    // Bank 2 of the manager is bank 3 of the device, as with the pixel props.
    EXPECT_TRUE(test::waitFor([&] { return !rq2.bankData(3).empty(); })) << rq2.path();
    // The name is stored with the file, not with the bank, so it is reached through the uid that
    // the bank holds. at() throws if no such file was written.
    EXPECT_EQ(rq2.files().at(rq2.bankUid(3)).name, "Show");
    EXPECT_TRUE(test::waitFor([&] { return !handle->isBusy() && !handle->isWaiting(); }));
}

// Two QSF radio props behind one remote: the remote's uploader takes one show at a time, the
// second prop is served in the first frame after the first transfer ends, and the upload says
// "Upload finished" once, when both hold the show.
TEST_F(UploadToProps, radioPropsBehindARemoteTakeTurnsOnItsUploader)
{
    sim::RemoteSim remote;
    remote.setState({});
    // The same id goes into the address, the lines and the name of a prop, so "2a" can be found
    // again as "0x2a" both in the simulator and in the recorded commands.
    for (const char* id : {"2a", "2b"}) {
        sim::RemoteSim::Prop prop;
        prop.address = std::string("0x") + id;
        prop.listLine = std::string("GRP>R:s;DA:") + id + ";FL:IG---+";
        prop.name = std::string("Prop ") + id;
        prop.productId = "K101";
        prop.infoLine = std::string("INF>HW:RQ1;DT:20210803120000;PD:K101;UN:Prop ") + id;
        prop.totalMemory = 100000;
        prop.freeMemory = 90000;
        remote.addProp(prop);
    }
    remote.plugIn();
    DeviceList::Options options;
    options.startPolling = false;
    auto devices = std::make_shared<DeviceList>(std::move(options));
    std::vector<std::shared_ptr<DeviceHandle>> props;
    // The device list may hold handles other than the two props, so the radio props are picked out
    // instead of counting all handles. The vector is cleared on each pass, or a prop found twice
    // would be counted twice.
    ASSERT_TRUE(test::passUntil(*devices, [&] {
        props.clear();
        for (const auto& h : devices->getDeviceHandles())
            if (h->isSlaveHandle() && h->getModelType() == 1)
                props.push_back(h);
        return props.size() == 2;
    }));

    addGroups({makeGroup("Show", {{{0, 1000}, {1000, 3000}}})});
    UploadManager manager(devices, list);
    manager.createListForUpload();
    for (const auto& h : props)
        h->select();
    manager.uploadTrackToBank(1);
    ASSERT_EQ(manager.getRelations().size(), 1u);

    // "Upload finished" once, when both props hold the show.
    const auto holds = [&](const char* address) {
        // The pointer is checked before use. A prop holds the show only if name, bank and content
        // are all there; bank 2 is the manager's bank 1.
        auto p = remote.prop(address);
        return p && p->fileName == "Show" && p->fileBank == 2 && !p->file.empty();
    };
    int finished = 0;
    bool finishedEarly = false;
    const auto readStatus = [&] {
        for (const auto& m : takeStatusMessages())
            if (m.text.rfind("Upload finished", 0) == 0) {
                ++finished;
                // Judged at the moment the message is read, and kept once true: a later frame in
                // which both props hold the show cannot hide an early message.
                finishedEarly = finishedEarly || !holds("0x2a") || !holds("0x2b");
            }
    };
    // Frames in which the data was ready and yet no prop was served: the first counts those with
    // the remote free, which must not happen, the second those with it busy, which must happen at
    // least once to prove that the second prop really waited.
    size_t missedIdleFrames = 0, heldFrames = 0;
    ASSERT_TRUE(test::waitFor(
        [&] {
            readStatus();
            // Read before update(), which may itself start a transfer and make the remote busy.
            const bool idle = !devices->isRemoteUploading();
            const auto& relations = manager.getRelations();
            const size_t before = relations.empty() ? 0 : relations.front()->getHandles().size();
            // The checks go in this order because front() needs a relation and a handle to exist.
            // Ready means that the group's cache is done for the segment of the first handle still
            // to be served.
            const bool ready = !relations.empty() && before > 0 &&
                               list->getGroups().front()->getDataCacheList().isDone(
                                   relations.front()->getDeviceSegment(relations.front()->getHandles().front()));
            manager.update();
            const auto& after = manager.getRelations();
            const size_t left = after.empty() ? 0 : after.front()->getHandles().size();
            // A prop that is served leaves the relation's handles. Going from 2 to 1 in a free
            // frame is right; staying at 1 in a free frame with the data ready is a missed turn.
            if (idle && ready && left == before)
                ++missedIdleFrames;
            if (!idle && ready && left == before)
                ++heldFrames;
            return after.empty();
        },
        std::chrono::seconds(60)));
    // The last update() can add the closing message and end the loop in the same frame, before the
    // status is read again.
    readStatus();
    EXPECT_EQ(missedIdleFrames, 0u);
    EXPECT_GT(heldFrames, 0u);
    for (const char* address : {"0x2a", "0x2b"})
        EXPECT_TRUE(holds(address)) << address;
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(finishedEarly);
    // The uploader must be idle before the commands are copied, so that the second transfer's
    // commands are complete.
    EXPECT_TRUE(test::waitFor([&] { return !devices->isRemoteUploading(); }));
    // One transfer at a time: the second show starts after the first one's end.
    const auto commands = remote.commands();
    std::vector<std::pair<size_t, std::string>> transfers;
    // The start of a transfer is a "hswr " command with ",i,". The five characters of the prefix
    // are skipped and the next four kept, the length of an address such as 0x2a. The position is
    // stored too, to compare the order below.
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].rfind("hswr ", 0) == 0 && commands[i].find(",i,") != std::string::npos)
            transfers.push_back({i, commands[i].substr(5, 4)});
    ASSERT_EQ(transfers.size(), 2u);
    // The first prop's closing command must stand before the second prop's start. If it were at
    // position 40, the second start would have to be at 41 or later.
    const auto end = std::find(commands.begin(), commands.end(), "hswr " + transfers[0].second + ",h");
    ASSERT_NE(end, commands.end());
    EXPECT_LT(size_t(end - commands.begin()), transfers[1].first);
}

// A pixel prop that fails mid-transfer (drops off, garbles or stops answering): the relation still
// finishes, the handle is let go and the failure is told, never a success.
struct MidTransferFault {
    // Used as the suffix of the test's name, where GoogleTest accepts letters and digits but no
    // spaces.
    const char* name;
    std::function<void(sim::ZpoiSim&)> strike;
};

// Takes over the set-up and findProps() of the plain upload tests and adds only the fault as
// parameter.
class UploadFaults : public UploadToProps, public testing::WithParamInterface<MidTransferFault> {};

TEST_P(UploadFaults, aPropFailingMidTransferIsReleasedWithAFailure)
{
    sim::ZpoiSim prop;
    prop.plugIn();
    auto devices = findProps(1);
    auto handle = devices->getDeviceHandles().front();
    addGroups({makeGroup("Show", {{{0, 1000}, {1000, 3000}}})});
    UploadManager manager(devices, list);
    manager.createListForUpload();
    handle->select();
    // Drops what finding the prop may have reported, so the texts collected below belong to the
    // upload.
    takeStatusMessages();
    // Atomic because the callback need not run on the test's own thread, while the wait below
    // reads the flag.
    std::atomic<bool> struck = false;
    // Armed after the prop was found and before the upload starts, so what was exchanged during
    // discovery does not set it off.
    prop.peer().afterReceiving(60, [&] {
        GetParam().strike(prop);
        struck = true;
    });

    manager.uploadTrackToBank(1);
    ASSERT_TRUE(test::waitFor([&] {
        manager.update();
        return manager.getRelations().empty();
    }));
    EXPECT_FALSE(handle->isWaiting());
    // Without the check of struck, an upload that ended for some other reason would pass for a
    // handled fault.
    ASSERT_TRUE(test::waitFor([&] { return struck && !handle->isBusy(); }));
    std::vector<std::string> texts;
    // Taking the messages empties the queue, so they are gathered over the polls. The failure may
    // arrive later than the handle becomes free.
    ASSERT_TRUE(test::waitFor([&] {
        for (const auto& m : takeStatusMessages())
            texts.push_back(m.text);
        return std::any_of(texts.begin(), texts.end(),
                           [](const std::string& t) { return t.find("failed") != std::string::npos; });
    }));
    for (const auto& t : texts)
        EXPECT_EQ(t.find("Upload finished"), std::string::npos) << t;
    prop.peer().stall(false); // so the stalled prop can be asked for its banks
    // The broken transfer must not have left the show in the chosen bank, which is 2 in the
    // simulator's count for the manager's 1.
    EXPECT_NE(prop.showOf(2).name, "Show");
}

// Each fault becomes a test of its own, named after its first field, so a failing run shows which
// fault it was.
INSTANTIATE_TEST_SUITE_P(
    UploadToProps, UploadFaults,
    testing::Values(MidTransferFault{"vanishes", [](sim::ZpoiSim& p) { p.peer().vanish(); }},
                    MidTransferFault{"corruptsReplies", [](sim::ZpoiSim& p) { p.peer().corruptReplies(1000); }},
                    MidTransferFault{"stalls", [](sim::ZpoiSim& p) { p.peer().stall(true); }}),
    [](const testing::TestParamInfo<MidTransferFault>& info) { return std::string(info.param.name); });
