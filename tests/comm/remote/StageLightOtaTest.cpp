// The second-chip update of a stage-light prop through a simulated remote: the firmware file is
// written like a show, installed and polled, erased, and the new version read back.
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqMainVariables.h"
#include "RemoteDeviceRig.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;
using sim::RemoteSim;
using test::RemoteDeviceRig;
using test::waitFor;
using namespace std::chrono_literals;

// Runs the remote uploader's firmware update against a simulated remote and checks both the
// commands that arrive there and the state left behind. StageLightRig sets up the prop and its
// firmware file; a test then scripts the simulated prop's answers, starts the update with OtaEnd's
// callback and waits for the end. OtaEnd takes the result under a mutex, and the tests read its
// text and failure flag only after its count has shown the end. Commands are compared after the
// rig has settled, so that late ones are seen too.
std::string firmwareBytes(size_t size)
{
    std::string bytes(size, '\0');
    // The bytes run 7, 38, 69 and so on, repeating only after 256. A frame of 800 bytes is no
    // multiple of that, so frames 0, 800 and 1600 start at different points of the pattern and a
    // swapped or misplaced frame shows when the files are compared.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return bytes;
}

struct OtaEnd {
    std::mutex mutex;
    int ends = 0;
    FormatedText text;
    bool failed = false;
    std::function<void(FormatedText, bool)> callback()
    {
        // The callback keeps a plain pointer to this object, so the OtaEnd has to live until the
        // update can no longer call it.
        return [this](FormatedText t, bool f) {
            std::lock_guard lock(mutex);
            text = std::move(t);
            failed = f;
            // Counted last and under the same lock as the text and the flag, so whoever sees a
            // count above zero finds both already set. Counting, rather than setting a flag, also
            // shows a second call.
            ++ends;
        };
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return ends;
    }
};

// A remote with one stage light behind it and the stage light's firmware in the library.
struct StageLightRig {
    // A firmware size of 0 leaves the library folder without the file. The free memory goes only
    // to the simulated prop, while the total is also written into the prop's record.
    explicit StageLightRig(size_t firmwareSize = 2000, int freeMemory = 90000)
        : rig(RemoteSim::State{}, RemoteType::New)
    {
        rig.remote->rqFirmware->firmwareDate = 20210803;
        const fs::path library = rig.data.appData() / "firmware";
        fs::create_directories(library);
        firmware = firmwareBytes(firmwareSize);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an update can look for it.
        if (firmwareSize > 0)
            std::ofstream(library / "rq1light-stm-1.4.2.bin", std::ios::binary) << firmware;
        RemoteSim::Prop simProp;
        simProp.address = "0x2a";
        simProp.listLine = "GRP>R:s;DA:2a;FL:IG---+";
        simProp.productId = "K407";
        simProp.infoLine = "INF>HW:GVKD-2.0.0;SV:1.4.2";
        simProp.totalMemory = 100000;
        simProp.freeMemory = freeMemory;
        simProp.bankLines = {"1:abcd1234 400 0 [Show]"};
        rig.sim.addProp(simProp);
        // The record is made from the same line the simulated prop lists, so both sides agree on
        // the address; at(0) throws if the line gave no prop.
        rig.remote->slaveList->update({RemoteCmdLine(simProp.listLine)});
        prop = rig.remote->slaveList->getSlaves(false).at(0);
        prop->mainVariables->setProductId("K407");
        prop->mainVariables->totalMemory = 100000;
        uploader = rig.remote->uploader;
    }
    void edit(const std::function<void(RemoteSim::Prop&)>& change) { rig.sim.editProp("0x2a", change); }
    bool waitEnd(OtaEnd& end)
    {
        return waitFor([&] { return end.count() > 0; }, 120s);
    }
    // Checks that an ended update holds nothing: the uploader's flags, the queue's lock, the port
    // and the prop are all free, and -1 stands for no progress. Files are to go one by one through
    // "fd", so no "ff!" may have been sent.
    void expectReleased()
    {
        EXPECT_FALSE(uploader->otaUpdating);
        EXPECT_FALSE(uploader->uploading);
        EXPECT_EQ(uploader->getOtaProgress(), -1);
        EXPECT_FALSE(rig.remote->cmdQueue->locked);
        EXPECT_FALSE(rig.serial->busy);
        EXPECT_FALSE(prop->uploading);
        EXPECT_EQ(rig.sim.countCommands("dcmd 0x2a,ff!"), 0);
    }

    // Declared first and so destroyed last, after the prop and uploader references taken from it.
    RemoteDeviceRig rig;
    std::string firmware;
    SlaveDeviceRef prop;
    std::shared_ptr<RemoteUploader> uploader;
};

TEST(StageLightOta, firmwareIsWrittenInstalledAndReadBack)
{
    StageLightRig s;
    s.edit([](RemoteSim::Prop& p) {
        // A file with the id of the new one is already there, so the update has to erase it before
        // writing. The first "otarun" answer makes the command go out again and the second lets
        // the polling begin; when both "otaget" answers are used up, the third poll finds the
        // update done.
        p.looseFiles = {"1234567F 10 [otaFw]"};
        p.otaRunAnswers = {"0x00", "0x0"};
        p.otaGetAnswers = {"0x7032", "0x7050"};
    });
    EXPECT_EQ(s.uploader->getOtaProgress(), -1);
    // The progress of a poll is set before the next "otaget" goes out and stays until it is
    // answered: read it as each command reaches the remote, from the first on (the erase can
    // reach it before the start returns on a loaded machine).
    std::mutex progressMutex;
    std::vector<int> progress;
    s.rig.sim.watchCommands([&](const std::string& command) {
        if (command != "otaget 0x2a" && command != "dcmd 0x2a,fd 1234567F")
            return;
        std::lock_guard lock(progressMutex);
        progress.push_back(s.uploader->getOtaProgress());
    });
    OtaEnd end;
    s.uploader->updateOtaFirmwareFile(s.prop, end.callback());
    const FormatedText page = s.uploader->getOtaUpdatingText();
    ASSERT_EQ(page.runs.size(), 3u);
    EXPECT_EQ(page.runs[0].text, "Updating STM chip...");
    EXPECT_EQ(page.runs[2].text, "Update file:\n\"rq1light-stm-1.4.2.bin\"");
    ASSERT_TRUE(s.waitEnd(end));
    ASSERT_TRUE(s.rig.settle());
    // The watcher refers to the local mutex and vector, which are destroyed before the rig, so it
    // is removed first.
    s.rig.sim.watchCommands({});

    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.text, RemoteUploader::makeOtaDoneText("STM update done"));
    EXPECT_EQ(end.text.runs[0].text, "The update of the STM chip has been finished!\n Status: SUCCESS.");
    {
        std::lock_guard lock(progressMutex);
        // The first "fd" erases the file before the transfer; the second, the installed one.
        EXPECT_EQ(progress, (std::vector<int>{0, 50, 75, 90, 100})) << testing::PrintToString(progress);
    }
    // This version comes from the simulated prop's info line, asked for by the closing "ginfo".
    EXPECT_EQ(s.prop->mainVariables->getStmFirmwareText(), "1.4.2");
    s.expectReleased();

    const auto sent = s.rig.sent();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"dcmd 0x2a,fla", "dcmd 0x2a,fd 1234567F", "dcmd 0x2a,fsi",
                                        "hswr 0x2a,1234567F,i,2000,otaFw"}));
    // Raw frames of 800 bytes at most: 0, 800, 1600.
    std::vector<std::string> frames;
    // The comma after the address is at index 9, so the search from 10 finds the one after the
    // offset: "hswr 0x2a,O800,..." is cut to "hswr 0x2a,O800".
    for (const auto& command : sent)
        if (command.rfind("hswr 0x2a,O", 0) == 0)
            frames.push_back(command.substr(0, command.find(',', 10)));
    EXPECT_EQ(frames, (std::vector<std::string>{"hswr 0x2a,O0", "hswr 0x2a,O800", "hswr 0x2a,O1600"}));
    // The search skips the first command, which is the same "fla", to find the listing made after
    // the transfer. The check for 8 remaining commands keeps the range below inside the vector.
    const auto second = std::find(sent.begin() + 1, sent.end(), "dcmd 0x2a,fla");
    ASSERT_NE(second, sent.end());
    ASSERT_GE(sent.end() - second, 8);
    EXPECT_EQ(std::vector<std::string>(second, second + 8),
              (std::vector<std::string>{"dcmd 0x2a,fla", "otarun 0x2a,1234567F", "otarun 0x2a,1234567F",
                                        "otaget 0x2a", "otaget 0x2a", "otaget 0x2a", "dcmd 0x2a,fd 1234567F",
                                        "ginfo 0x2a"}));
    // The file was written whole, then erased once installed.
    const auto simProp = s.rig.sim.prop("0x2a");
    EXPECT_EQ(simProp->file, s.firmware);
    EXPECT_TRUE(simProp->looseFiles.empty());
}

// The four refusals end differently: lack of memory is reported later and has to be waited for, a
// missing file or a held queue is reported before the call returns, and a prop of another kind
// gets no callback at all.
TEST(StageLightOta, nothingFormattedOrSentWhenItCannotGoOn)
{
    {
        SCOPED_TRACE("short of memory");
        // The file needs 2000 bytes and 1500 are free; even with the 400 of the stored show there
        // would be only 1900. That show must still be there afterwards.
        StageLightRig s(2000, 1500);
        OtaEnd end;
        s.uploader->updateOtaFirmwareFile(s.prop, end.callback());
        ASSERT_TRUE(s.waitEnd(end));
        ASSERT_TRUE(s.rig.settle());
        EXPECT_TRUE(end.failed);
        EXPECT_NE(end.text.runs[2].text.find("Not enough memory"), std::string::npos);
        EXPECT_EQ(s.rig.sim.countCommands("hswr 0x2a,1234567F,i,2000,otaFw"), 0);
        EXPECT_EQ(s.rig.sim.prop("0x2a")->bankLines.size(), 1u);
        s.expectReleased();
    }
    {
        SCOPED_TRACE("no firmware file");
        StageLightRig s(0);
        OtaEnd end;
        s.uploader->updateOtaFirmwareFile(s.prop, end.callback());
        EXPECT_EQ(end.count(), 1);
        EXPECT_TRUE(end.failed);
        ASSERT_TRUE(s.rig.settle());
        EXPECT_TRUE(s.rig.sent().empty());
        s.expectReleased();
    }
    {
        SCOPED_TRACE("remote held by another procedure");
        StageLightRig s;
        s.rig.remote->cmdQueue->lock();
        OtaEnd end;
        s.uploader->updateOtaFirmwareFile(s.prop, end.callback());
        EXPECT_EQ(end.count(), 1);
        EXPECT_TRUE(end.failed);
        // The lock belongs to the other procedure, so a refused update must leave it in place.
        // That is why expectReleased() is not used here.
        EXPECT_TRUE(s.rig.remote->cmdQueue->locked);
        EXPECT_FALSE(s.uploader->otaUpdating);
        s.rig.remote->cmdQueue->unlock();
        ASSERT_TRUE(s.rig.settle());
        EXPECT_TRUE(s.rig.sent().empty());
    }
    {
        SCOPED_TRACE("not a stage light");
        StageLightRig s;
        s.prop->mainVariables->setProductId("K101");
        OtaEnd end;
        s.uploader->updateOtaFirmwareFile(s.prop, end.callback());
        ASSERT_TRUE(s.rig.settle());
        // Checked after settling, so that a late callback would be counted.
        EXPECT_EQ(end.count(), 0);
        EXPECT_TRUE(s.rig.sent().empty());
        s.expectReleased();
    }
}

TEST(StageLightOta, faultsWhilePollingEndFailedAndFree)
{
    enum class Fault { Drop, Corrupt, Stall, Vanish };
    for (const Fault fault : {Fault::Drop, Fault::Corrupt, Fault::Stall, Fault::Vanish}) {
        SCOPED_TRACE(static_cast<int>(fault));
        StageLightRig s;
        // The limit is lowered to 4 while ten faults are queued for Drop and Corrupt, so the
        // faults outlast the polling. Stall and Vanish queue none and strike through the watcher.
        s.uploader->otaGetLimit = 4;
        s.edit([&](RemoteSim::Prop& p) {
            p.otaGetAnswers = {"0x7010"};
            for (int i = 0; i < 10; ++i) {
                if (fault == Fault::Drop)
                    p.otaGetFaults.push_back(RemoteSim::Fault::Drop);
                if (fault == Fault::Corrupt)
                    p.otaGetFaults.push_back(RemoteSim::Fault::Corrupt);
            }
        });
        // The remote stalls or goes at the second poll, on the simulator's own thread: a test
        // that struck after seeing the first could strike after the next poll found the update done.
        auto polls = std::make_shared<std::atomic<int>>(0);
        if (fault == Fault::Stall || fault == Fault::Vanish)
            s.rig.sim.watchCommands([&peer = s.rig.sim.peer(), fault, polls](const std::string& command) {
                // The counter moves only on "otaget", because the first condition cuts the test
                // short for other commands. It equals 2 once, so the fault strikes once.
                if (command != "otaget 0x2a" || ++*polls != 2)
                    return;
                if (fault == Fault::Stall)
                    peer.stall(true);
                else
                    peer.vanish();
            });
        OtaEnd end;
        s.uploader->updateOtaFirmwareFile(s.prop, end.callback());
        ASSERT_TRUE(s.waitEnd(end));
        s.rig.sim.watchCommands({});
        EXPECT_TRUE(end.failed);
        // Finding the text at position 0 makes this a prefix test; what follows the prefix may
        // differ from fault to fault.
        EXPECT_EQ(end.text.runs[2].text.rfind("Cmd otaget, any error: ", 0), 0u) << end.text.runs[2].text;
        EXPECT_FALSE(s.uploader->otaUpdating);
        EXPECT_EQ(s.uploader->getOtaProgress(), -1);
        EXPECT_FALSE(s.rig.remote->cmdQueue->locked);
        EXPECT_FALSE(s.rig.serial->busy);
        // The stall is lifted before the rig is torn down, so that the teardown meets a peer that
        // moves again.
        if (fault == Fault::Stall)
            s.rig.sim.peer().stall(false);
    }
}

} // namespace
} // namespace ks
