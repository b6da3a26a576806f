// Show uploads through a remote on a simulated port: the simulator rebuilds the file from the
// blocks, keeps the prop's banks, and misbehaves on request; every run must end with the port,
// the uploader and the queue free.
#include "RemoteRig.h"

#include "comm/remote/RemoteUploader.h"
#include "core/StatusMessages.h"
#include "formats/DataCache.h"
#include "formats/QsfCommand.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>

using ks::sim::RemoteSim;
using ks::test::RemoteRig;
using ks::test::waitFor;
using namespace std::chrono_literals;

namespace {

ks::QsfCommandList qsfShow(size_t records)
{
    ks::QsfCommandList list;
    list.name = "Night";
    for (size_t i = 0; i < records; ++i)
        list.commands.push_back({uint32_t(0x53435000 + i * 3), uint32_t(i * 7 + 1), uint32_t(0x42000000 + i)});
    return list;
}

std::shared_ptr<ks::DataCache> qsfCache(const ks::QsfCommandList& list)
{
    auto cache = std::make_shared<ks::RqCache>(ks::DeviceSegment(), 0);
    cache->setQsfData(list);
    return cache;
}

std::string recordBytes(const ks::QsfCommandList& list)
{
    std::string out;
    for (const auto& record : list.commands)
        for (int i = 0; i < 12; ++i)
            out += char(record.byte(i));
    return out;
}

std::vector<std::string> statusTexts()
{
    std::vector<std::string> texts;
    for (const auto& message : ks::takeStatusMessages())
        texts.push_back(message.text);
    return texts;
}

struct UploadSim {
    explicit UploadSim(int date = 20210803)
    {
        rig.remote->rqFirmware->firmwareDate = date;
        RemoteSim::Prop simProp;
        simProp.address = "0x2a";
        simProp.listLine = "GRP>R:s;DA:2a;FL:IG---+";
        simProp.productId = "K101";
        simProp.bankLines = {"2:abcd1234 400 0 [Old]"};
        simProp.totalMemory = 100000;
        simProp.freeMemory = 90000;
        rig.sim.addProp(simProp);
        rig.remote->slaveList->update({ks::RemoteCmdLine(simProp.listLine)});
        prop = rig.remote->slaveList->getSlaves(false).at(0);
        prop->mainVariables->setProductId("K101");
        prop->mainVariables->setBank(1, {"Old", "abcd1234", 400, 0});
        statusTexts();
    }
    bool waitDone(std::chrono::milliseconds limit = 60s)
    {
        return waitFor([&] { return !rig.remote->uploader->uploading && rig.remote->isIdle(); }, limit);
    }
    void expectReleased()
    {
        EXPECT_FALSE(rig.remote->uploader->uploading);
        EXPECT_FALSE(rig.remote->cmdQueue->locked);
        EXPECT_FALSE(rig.serial->busy);
        EXPECT_FALSE(prop->uploading);
    }

    RemoteRig rig;
    ks::SlaveDeviceRef prop;
};

} // namespace

TEST(RemoteUploadSim, qsfShowReachesTheProp)
{
    ks::test::LogCapture log;
    UploadSim up;
    const auto show = qsfShow(84);
    up.rig.remote->uploader->uploadQsfSequence(up.prop, 1, qsfCache(show));
    ASSERT_TRUE(up.waitDone());
    up.expectReleased();

    const auto commands = up.rig.sim.commands();
    ASSERT_GE(commands.size(), 8u);
    EXPECT_TRUE(std::regex_match(commands[0], std::regex("hswr 0x2a,[0-9a-f]{4}0c2a,i,b2,1008,Night"))) << commands[0];
    const std::string hex = show.toHex();
    const std::vector<std::string> expected = {
        "hswr 0x2a,o0," + hex.substr(0, 960), "hswr 0x2a,o480," + hex.substr(960, 960),
        "hswr 0x2a,o960," + hex.substr(1920), "hswr 0x2a,h",
        "dcmd 0x2a,fd abcd1234",               "dcmd 0x2a,sd",
        "dcmd 0x2a,fsi"};
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 1, commands.end()), expected);

    const auto simProp = up.rig.sim.prop("0x2a");
    EXPECT_EQ(simProp->file, recordBytes(show));
    EXPECT_EQ(simProp->fileName, "Night");
    EXPECT_EQ(up.prop->mainVariables->getBank(1).name, "Night");
    EXPECT_EQ(up.prop->mainVariables->getBank(1).uid, simProp->fileId);
    EXPECT_EQ(up.prop->getLastMessage().text, "");
    const auto texts = statusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(std::regex_match(texts[0], std::regex("Upload finished [0-9.]+ sec"))) << texts[0];
    EXPECT_TRUE(log.contains("UPLOAD QSF STATISTICS"));
    EXPECT_TRUE(log.contains("Num. of blocks: 3\n"));
}

TEST(RemoteUploadSim, pixelShowTravelsInRawFrames)
{
    UploadSim up(20250306);
    up.rig.remote->rqFirmware->remoteKind = ks::RemoteType::New;
    up.prop->mainVariables->setProductId("R101");
    up.prop->mainVariables->firmwareVersion = 20250306;
    up.rig.sim.editProp("0x2a", [](RemoteSim::Prop& p) { p.productId = "R101"; });
    // Every byte value, line feeds and carriage returns included, in frames of 768.
    std::string show = std::string("\x01\x02\x03\x04", 4);
    for (int i = 0; i < 2000; ++i)
        show += char(i * 7 % 256);

    class Cache : public ks::DataCache {
    public:
        explicit Cache(std::string data) : DataCache(ks::DeviceSegment(), 0), data(std::move(data)) {}
        size_t getBinarySize() const override { return data.size(); }
        std::string getRqvData() override { return data; }
        bool isEmpty() const override { return data.empty(); }
        std::string data;
    };
    up.rig.remote->uploader->uploadZpoiSequence(up.prop, 0, "Pix", std::make_shared<Cache>(show));
    ASSERT_TRUE(up.waitDone());
    up.expectReleased();
    const auto simProp = up.rig.sim.prop("0x2a");
    EXPECT_EQ(simProp->fileId, "04030201");
    EXPECT_EQ(simProp->fileType, "e");
    EXPECT_EQ(simProp->badFrames, 0);
    EXPECT_EQ(simProp->file, show);
    EXPECT_EQ(ks::test::startingWith(up.rig.sim.commands(), "hswr 0x2a,O").size(), 3u);
    EXPECT_EQ(up.prop->mainVariables->getBank(0).name, "Pix");
}

TEST(RemoteUploadSim, repliesLostOnTheWayAreRecovered)
{
    struct Case {
        const char* name;
        std::function<void(RemoteSim::Prop&)> fault;
    };
    const Case cases[] = {
        {"dropped", [](RemoteSim::Prop& p) { p.dataFaults = {RemoteSim::Fault::Drop}; }},
        {"corrupted", [](RemoteSim::Prop& p) { p.dataFaults = {RemoteSim::Fault::Corrupt}; }},
        {"stalled", [](RemoteSim::Prop& p) { p.dataFaults = {RemoteSim::Fault::Stall}; }},
        {"repeated and negative offsets", [](RemoteSim::Prop& p) {
             p.repeatRequests = 2;
             p.negativeRequests = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadSim up;
        up.rig.sim.editProp("0x2a", c.fault);
        const auto show = qsfShow(84);
        up.rig.remote->uploader->uploadQsfSequence(up.prop, 1, qsfCache(show));
        ASSERT_TRUE(up.waitDone());
        up.expectReleased();
        EXPECT_EQ(up.rig.sim.prop("0x2a")->file, recordBytes(show));
        EXPECT_EQ(up.prop->getLastMessage().text, "");
        EXPECT_EQ(statusTexts().size(), 1u);
    }
}

TEST(RemoteUploadSim, failedTransfersKeepTheOldShow)
{
    UploadSim up;
    up.rig.sim.editProp("0x2a", [](RemoteSim::Prop& p) {
        p.negativeRequests = 1;
        p.allocationShortBy = 8;
    });
    up.rig.remote->uploader->uploadQsfSequence(up.prop, 1, qsfCache(qsfShow(84)));
    ASSERT_TRUE(up.waitDone());
    up.expectReleased();
    EXPECT_EQ(up.prop->getLastMessage().text, "ERROR: Bad memory allocation\n\nTry Format memory button.");
    EXPECT_EQ(up.rig.sim.countCommands("dcmd 0x2a,fd abcd1234"), 0);
    EXPECT_EQ(up.prop->mainVariables->getBank(1).name, "Old");
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 2 failed: Bad memory allocation"});
}

TEST(RemoteUploadSim, remoteVanishingMidTransferFreesEverything)
{
    UploadSim up;
    up.rig.sim.peer().vanishAfterReceiving(1500);
    up.rig.remote->uploader->uploadQsfSequence(up.prop, 1, qsfCache(qsfShow(84)));
    // Every later command goes unanswered (a second each) until the transfer gives up.
    ASSERT_TRUE(up.waitDone(90s));
    up.expectReleased();
    EXPECT_NE(up.prop->getLastMessage().text.find("ERROR: "), std::string::npos) << up.prop->getLastMessage().text;
    const auto texts = statusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Upload to Bank 2 failed: ", 0), 0u) << texts[0];
}

// The device list drops a remote whose port went in the middle of an upload: the transfer can no
// longer end by itself, so it ends as failed, told to the prop and on the status line, and the
// uploader, the queue and the port are free. Both kinds of upload: the block transfer and the
// queued one of older remotes.
TEST(RemoteUploadSim, aRemoteDroppedMidUploadEndsItAsFailed)
{
    for (const int date : {20210803, 20180813}) {
        SCOPED_TRACE(date);
        UploadSim up(date);
        up.rig.sim.watchCommands([&](const std::string& command) {
            // The data stops reaching the prop; the remote itself goes right after.
            if (command.rfind("hswr 0x2a,o", 0) == 0 || command.rfind("ldswrite", 0) == 0)
                up.rig.sim.peer().stall(true);
        });
        up.rig.remote->uploader->uploadQsfSequence(up.prop, 1, qsfCache(qsfShow(84)));
        ASSERT_TRUE(waitFor([&] {
            const auto commands = up.rig.sim.commands();
            return std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
                return c.rfind("hswr 0x2a,o", 0) == 0 || c.rfind("ldswrite", 0) == 0;
            });
        }));
        EXPECT_TRUE(up.rig.remote->uploader->uploading);

        up.rig.sim.peer().vanish();
        up.rig.remote->disconnected = true;
        up.rig.remote->stop();

        EXPECT_FALSE(up.rig.remote->uploader->uploading);
        EXPECT_FALSE(up.rig.remote->cmdQueue->locked);
        EXPECT_FALSE(up.rig.serial->busy);
        EXPECT_FALSE(up.prop->uploading);
        EXPECT_EQ(up.prop->uploadProgress, -1);
        EXPECT_EQ(up.prop->getLastMessage().text, "Upload to Bank 2 failed: disconnected");
        EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 2 failed: disconnected"});
    }
}

TEST(RemoteUploadSim, olderRemoteGetsTheQueuedUpload)
{
    UploadSim up(20180813);
    const auto show = qsfShow(19);
    up.rig.remote->uploader->uploadQsfSequence(up.prop, 2, qsfCache(show));
    ASSERT_TRUE(up.waitDone());
    up.expectReleased();
    const auto commands = up.rig.sim.commands();
    EXPECT_EQ(ks::test::startingWith(commands, "ldswrite 0x2a,2,0,").size(), 1u);
    EXPECT_EQ(ks::test::startingWith(commands, "ldswrite 0x2a,2,18,").size(), 1u);
    for (const char* command : {"ldson 0x2a", "ldsclear 0x2a,2", "ldsupdate 0x2a,2,-1", "ldsoff 0x2a", "slist 0x2a"})
        EXPECT_EQ(up.rig.sim.countCommands(command), 1) << command;
    EXPECT_GE(up.rig.sim.countCommands("loprc 0x2a"), 4);

    // The records arrive as the prop stores them: words most significant byte first.
    const auto records = up.rig.sim.prop("0x2a")->legacyRecords;
    ASSERT_EQ(records.size(), 19u);
    for (size_t i = 0; i < records.size(); ++i) {
        auto record = show.commands[i];
        if (i == 0)
            record.timeOffset |= 0x32;
        const uint32_t words[3] = {record.timeOffset, record.deltaTime, record.command};
        std::string expected;
        for (const uint32_t word : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                expected += char((word >> shift) & 0xff);
        EXPECT_EQ(records[i], expected) << i;
    }
    EXPECT_EQ(up.prop->mainVariables->getBank(2).name, "legacy");
}


// Opened once the test acted at the step a simulator watch holds; opened too on the way out, so
// that a failed assertion leaves no peer thread waiting.
struct StepGate {
    void reach()
    {
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait_for(lock, 60s, [&] { return opened; });
    }
    bool waitReached()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return reached; });
    }
    void open()
    {
        std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool opened = false;
};

// An older remote stops a prop's live player before it pings it, as part of the ping. A ping asked
// for while a data line of an upload is at the remote goes with its stop or is dropped with it:
// when the upload ends the props got no stop on its own, and their live player runs on.
TEST(RemoteUploadSim, aPingAtADataLineOfAnOlderRemotesUploadLeavesNoBareStop)
{
    StepGate gate;
    UploadSim up(20180813);
    const std::unique_ptr<StepGate, void (*)(StepGate*)> opener(&gate, [](StepGate* g) { g->open(); });
    up.rig.remote->sendRemotePlayerProgram("mM*B!0*A!0c0x0000ffeCOb5");
    ASSERT_TRUE(waitFor([&] { return up.rig.sim.livePlayerRunning() && up.rig.sim.livePlayerRunning("0x2a"); }));
    ASSERT_TRUE(waitFor([&] { return up.rig.remote->isIdle(); }));
    up.rig.sim.clearCommands();

    // The third of five data lines (18 records each) waits at the remote, unanswered, until the
    // pings were asked for.
    up.rig.sim.watchCommands([&](const std::string& command) {
        if (command.rfind("ldswrite 0x2a,2,36,", 0) == 0)
            gate.reach();
    });
    up.rig.remote->uploader->uploadQsfSequence(up.prop, 2, qsfCache(qsfShow(90)));
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(up.rig.remote->uploader->uploading);
    up.rig.remote->stopAndPing("0x2a");
    up.rig.remote->pingAll();
    gate.open();

    ASSERT_TRUE(up.waitDone());
    up.expectReleased();
    EXPECT_EQ(up.prop->mainVariables->getBank(2).name, "legacy");
    const auto commands = up.rig.sim.commands();
    EXPECT_EQ(up.rig.sim.prop("0x2a")->legacyRecords.size(), 90u);
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].rfind("lstop", 0) != 0)
            continue;
        const std::string ping = "gping" + commands[i].substr(5);
        EXPECT_TRUE(i + 1 < commands.size() && commands[i + 1] == ping) << testing::PrintToString(commands);
    }
    EXPECT_TRUE(up.rig.sim.livePlayerRunning());
    EXPECT_TRUE(up.rig.sim.livePlayerRunning("0x2a"));
}
