// The pixel prop's firmware update against simulated props: "R55", the boot loader's port that a
// discovery pass hands over, the lines confirmed "O" or asked for again "E", and one finish report
// for every way a run can end.
#include "comm/AbstractSerial.h"
#include "comm/BootLoaderReplies.h"
#include "comm/DeviceList.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "comm/zpoi/ZpoiHandle.h"
#include "core/AppClock.h"
#include "fw/Serial.h"
#include "sim/FaultTable.h"
#include "sim/ZpoiSim.h"
#include "support/FakeClock.h"
#include "support/FirmwareLines.h"
#include "support/LogCapture.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using sim::PtyPeer;
using sim::ZpoiSim;

class Reports {
public:
    ZpoiDevice::FwFinishCallback callback()
    {
        return [this](FormatedText text, bool isError) {
            std::lock_guard lock(mutex);
            std::string joined;
            for (const auto& run : text.runs)
                joined += run.text + "|";
            texts.push_back(joined);
            errors.push_back(isError);
        };
    }
    bool waitFor(size_t count, std::chrono::milliseconds limit = 60s)
    {
        return ks::test::waitFor([&] { return size() >= count; }, limit);
    }
    size_t size() const
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    std::string text(size_t i) const
    {
        std::lock_guard lock(mutex);
        return texts.at(i);
    }
    // The first run of the report: the error or the title with its status.
    std::string head(size_t i) const { return text(i).substr(0, text(i).find('|')); }
    bool isError(size_t i) const
    {
        std::lock_guard lock(mutex);
        return errors.at(i);
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<bool> errors;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n\r\n";
    return text;
}

// A prop found by discovery in a sandbox of its own; passes run on the test's thread.
class ZpoiFirmwareTest : public ::testing::Test {
protected:
    // Every reading of the list's clock moves it on by `clockStep` seconds.
    std::unique_ptr<DeviceList> makeList(double clockStep = 0.0)
    {
        DeviceList::Options options;
        options.startPolling = false;
        options.clock = [this, clockStep] {
            clock.advance(clockStep);
            return clock.now();
        };
        return std::make_unique<DeviceList>(std::move(options));
    }
    // Passes as the polling thread makes them: a probe answered too late on a loaded machine is
    // asked again once its back-off is over.
    ZpoiDeviceRef discover(DeviceList& list)
    {
        sim.plugIn();
        ZpoiDeviceRef found;
        test::waitFor(
            [&] {
                list.checkDevices();
                const auto props = list.getZpoiDevices();
                if (props.size() == 1)
                    found = props[0];
                else
                    clock.advance(DeviceList::probeBackoff);
                return found != nullptr;
            },
            std::chrono::seconds(60));
        return found;
    }

    // The simulator makes its boot loader's peer before it lists its port: a pass between the two
    // would not see the port.
    bool bootPortListed()
    {
        return waitFor(
            [&] {
                const PtyPeer* boot = sim.bootPeer();
                const auto listed = fw::serial::listPorts();
                return boot && std::any_of(listed.begin(), listed.end(),
                                           [&](const auto& port) { return port.port == boot->path(); });
            },
            20s);
    }

    PortSandbox ports;
    FakeClock clock{10.0};
    ZpoiSim sim{"ZPOI4_72_v0.37_x", 4096};
};

} // namespace

TEST_F(ZpoiFirmwareTest, thePropRestartsAndTakesEveryLineOnItsBootPort)
{
    auto list = makeList();
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    sim.rejectBootLines(2);
    const auto lines = firmwareLines(6);
    Reports reports;
    LogCapture log;
    zpoi->setUpdateFw(joined(lines), "zav-poi4-0.40.hex", reports.callback());
    ASSERT_TRUE(waitFor([&] { return sim.countCommands("R55") == 1; }, 20s));
    EXPECT_TRUE(zpoi->isUpdatingFw());
    EXPECT_TRUE(zpoi->serial->busy);
    EXPECT_EQ(zpoi->getFirmwareProgressText(), "Uploading FW 0%");
    const auto page = zpoi->getUpdateText();
    ASSERT_EQ(page.runs.size(), 3u);
    EXPECT_EQ(page.runs[0].text, "Updating ZPOI chip...");
    EXPECT_EQ(page.runs[2].text, "Update file:\n\"zav-poi4-0.40.hex\"");

    // The prop's port goes and its boot loader's comes; the pass keeps the prop and hands it over.
    ASSERT_TRUE(bootPortListed());
    list->checkDevices();
    EXPECT_EQ(list->getZpoiDevices(), std::vector<ZpoiDeviceRef>{zpoi});
    EXPECT_NE(list->getSerialLog().find("yes, this is port for zpoi bootloader"), std::string::npos);
    EXPECT_FALSE(zpoi->isUpdatingFw());

    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.isError(0));
    EXPECT_EQ(reports.text(0), "The update of the firmware has been finished!\n Status: SUCCESS.| |"
                               "Now you can disconnect your ZPOI device.|");
    ASSERT_TRUE(waitFor([&] { return zpoi->runningWorkerCount() == 0; }, 20s));
    // The first two lines were asked for again.
    std::vector<std::string> expected = {lines[0], lines[0], lines[0]};
    expected.insert(expected.end(), lines.begin() + 1, lines.end());
    EXPECT_EQ(sim.bootLines(), expected);
    EXPECT_EQ(sim.bootPeer()->received().find("v\n"), std::string::npos) << "the boot loader was probed";
    EXPECT_EQ(zpoi->fwProgress, 100);
    EXPECT_EQ(zpoi->getFirmwareProgressText(), "Uploading FW 100%");
    EXPECT_TRUE(zpoi->takeUpdateFlag());
    EXPECT_FALSE(zpoi->serial->busy);
    EXPECT_EQ(log.count("ERORR"), 2);
    EXPECT_TRUE(log.contains("Upload done, errors: 2"));
    EXPECT_TRUE(log.contains("Lines size: 6"));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ZpoiFirmwareTest, aBusyPortOrAnEmptyFileSendsNothing)
{
    auto list = makeList();
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    struct Case {
        const char* name;
        bool busy;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"busy, empty file", true, "", "Error, device is busy"},
        {"busy", true, ":00\r\n", "Error, device is busy"},
        {"line ends only", false, "\r\n\r\n\n", "Error, firmware file is empty"},
    };
    sim.clearCommands();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zpoi->serial->busy = c.busy;
        Reports reports;
        zpoi->setUpdateFw(c.text, "f", reports.callback());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports.isError(0));
        EXPECT_EQ(reports.head(0), std::string(c.error) + "\n Status: FAILED.");
        EXPECT_EQ(zpoi->serial->busy, c.busy);
        EXPECT_FALSE(zpoi->isUpdatingFw());
        EXPECT_EQ(zpoi->fwProgress, -1);
        zpoi->serial->busy = false;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(ZpoiFirmwareTest, aPropDroppedMidUpdateLeavesNoWorker)
{
    auto list = makeList();
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    const auto lines = firmwareLines(40);
    Reports reports;
    zpoi->setUpdateFw(joined(lines), "f", reports.callback());
    ASSERT_TRUE(bootPortListed());
    // With line 20 at the prop, the boot loader's port leaves the listing and the prop answers
    // no more until a pass has dropped it. The pass runs here: the list's passes never overlap,
    // and one on the prop's thread could while the first is still under way.
    PtyPeer* boot = sim.bootPeer();
    std::atomic<bool> gone{false};
    std::atomic<bool> dropped{false};
    boot->afterReceiving(20 * (lines[0].size() + 1), [&] {
        fw::serial::testing::removePort(boot->path());
        gone = true;
        waitFor([&] { return dropped.load(); }, 60s);
    });
    list->checkDevices();
    const bool left = waitFor([&] { return gone.load(); }, 20s);
    list->checkDevices();
    dropped = true;
    ASSERT_TRUE(left);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_TRUE(list->getZpoiDevices().empty());
    EXPECT_EQ(zpoi->runningWorkerCount(), 0u);
    EXPECT_EQ(zpoi->workerCount(), 0u);
    EXPECT_TRUE(reports.isError(0));
    EXPECT_EQ(reports.head(0), "Error, device is disconnected\n Status: FAILED.");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.size(), 1u);
}

// A boot loader restarts as soon as it has confirmed the last line, and the pass that finds its port
// gone may come before the upload worker has taken that confirmation. The run is the worker's to
// report: one report, and a success.
TEST_F(ZpoiFirmwareTest, aPassThatFindsThePortGoneBeforeTheLastConfirmationIsTakenLeavesTheRunWhole)
{
    auto list = makeList();
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    const auto lines = firmwareLines(4);
    Reports reports;
    zpoi->setUpdateFw(joined(lines), "f", reports.callback());
    ASSERT_TRUE(bootPortListed());
    PtyPeer* boot = sim.bootPeer();
    // The last line's confirmation waits until the pass has dropped the prop.
    boot->afterReceiving((lines.size() - 1) * (lines[0].size() + 1) + 1, [boot] { boot->holdReplies(true); });
    list->checkDevices();
    ASSERT_TRUE(waitFor([&] { return sim.bootLines().size() == lines.size(); }, 20s));
    fw::serial::testing::removePort(boot->path());
    std::thread pass([&] { list->checkDevices(); });
    const bool dropped = waitFor([&] { return list->getZpoiDevices().empty(); }, 20s);
    boot->holdReplies(false);
    pass.join();
    ASSERT_TRUE(dropped);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports.isError(0)) << reports.text(0);
    EXPECT_EQ(zpoi->fwProgress.load(), 100);
}

TEST_F(ZpoiFirmwareTest, aBootLoaderThatNeverAnnouncesItselfEndsTheUpdate)
{
    // The pass listens on the new port until ten seconds of the list's clock have passed; here
    // every look at the clock is half a second.
    auto list = makeList(0.5);
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    sim.setBootLoader("");
    Reports reports;
    zpoi->setUpdateFw(joined(firmwareLines(3)), "f", reports.callback());
    ASSERT_TRUE(bootPortListed());
    list->checkDevices();
    const std::string pass = list->getSerialLog();
    EXPECT_NE(pass.find("find zpoi bootloader string"), std::string::npos);
    EXPECT_NE(pass.find("abort zpoi update FW"), std::string::npos);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.head(0), "Error, the device did not restart in boot mode\n Status: FAILED.");
    EXPECT_FALSE(zpoi->isUpdatingFw());
    EXPECT_FALSE(zpoi->serial->busy);
    // The prop's old port is gone: the next pass drops it.
    list->checkDevices();
    EXPECT_EQ(list->getZpoiDevices().size(), 0u);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ZpoiFirmwareTest, aBootPortThatNeverShowsUpEndsTheUpdate)
{
    FakeClock appClock(50.0);
    setAppClock(appClock.fn());
    auto list = makeList();
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    sim.setBootLoader("BOOT01\r\n", 24h);
    Reports reports;
    zpoi->setUpdateFw(joined(firmwareLines(3)), "f", reports.callback());
    ASSERT_TRUE(waitFor([&] { return sim.peer().hasVanished(); }, 20s));
    list->checkDevices();
    EXPECT_EQ(list->getZpoiDevices().size(), 1u) << "a prop waiting for its boot port is kept";
    list->updateDevices();
    EXPECT_EQ(reports.size(), 0u);
    appClock.advance(ZpoiDevice::bootPortLimit + 1.0);
    list->updateDevices();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.head(0), "Error, the device did not restart in boot mode\n Status: FAILED.");
    list->checkDevices();
    EXPECT_TRUE(list->getZpoiDevices().empty()) << list->getSerialLog();
    setAppClock({});
}

TEST_F(ZpoiFirmwareTest, aSecondStartWhileOneRunsIsRefusedAlone)
{
    auto list = makeList();
    auto zpoi = discover(*list);
    ASSERT_TRUE(zpoi);
    sim.setBootLoader("BOOT01\r\n", 24h);
    Reports first, second;
    zpoi->setUpdateFw(joined(firmwareLines(3)), "f", first.callback());
    zpoi->setUpdateFw(joined(firmwareLines(3)), "g", second.callback());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.head(0), "Error, device is busy\n Status: FAILED.");
    EXPECT_EQ(first.size(), 0u);
    EXPECT_TRUE(zpoi->isUpdatingFw());
    zpoi->abortBootPortWait();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first.isError(0));
}

TEST(ZpoiFirmware, aLineTheBootLoaderKeepsRefusingEndsTheRun)
{
    ZpoiSim sim("ZPOI4_72_v0.37_x", 4096);
    sim.setBootLoader("BOOT01\r\n", 10ms);
    sim.rejectBootLines(1000);
    auto zpoi = std::make_shared<ZpoiDevice>(AbstractSerial::makePort(sim.path()), "ZPOI4_72_v0.37_x", nullptr);
    Reports reports;
    const auto lines = firmwareLines(3);
    zpoi->setUpdateFw(joined(lines), "f", reports.callback());
    ASSERT_TRUE(waitFor([&] { return sim.bootPeer() != nullptr; }, 20s));
    // Handed over once it has announced itself, as discovery does.
    auto boot = AbstractSerial::makePort(sim.bootPeer()->path());
    ASSERT_TRUE(waitFor([&] { return boot->available() >= 8; }, 20s));
    zpoi->updateFw(boot);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.head(0), "Error, the device refused the firmware\n Status: FAILED.");
    ASSERT_TRUE(waitFor([&] { return zpoi->runningWorkerCount() == 0; }, 20s));
    EXPECT_EQ(sim.bootLines(), std::vector<std::string>(ZpoiDevice::maxLineResends + 1, lines[0]));
    EXPECT_FALSE(zpoi->serial->busy);
}

TEST(BootLoaderReplies, thePixelPropConfirmsWithOAloneAndRefusesWithAnyAnswerHoldingAnE)
{
    using A = boot::ZpoiAnswer;
    struct Case {
        const char* bytes;
        std::vector<A> answers;
    };
    // The last piece without a line end is judged when the boot loader falls silent.
    const Case cases[] = {
        {"O\r\n", {A::Confirmed}},
        {"O", {A::Confirmed}},
        {"E\r\n", {A::Refused}},
        {"OVERRUN\r\n", {A::Refused}},
        {"EO\r\n", {A::Refused}},
        {"OE", {A::Refused}},
        {"OK\r\n", {}},
        {"o\r\n", {}},
        {"xxOxx\r\n", {}},
        {"\r\n\n", {}},
        {"", {}},
        {"O\r\nE\nO\r", {A::Confirmed, A::Refused, A::Confirmed}},
    };
    for (const Case& c : cases) {
        boot::ZpoiAnswerReader reader;
        std::vector<A> answers;
        for (const char* p = c.bytes; *p; ++p)
            if (const A answer = reader.take(*p); answer != A::None)
                answers.push_back(answer);
        if (const A last = reader.end(); last != A::None)
            answers.push_back(last);
        EXPECT_EQ(answers, c.answers) << c.bytes;
    }
}

TEST(ZpoiFirmware, faultsAtEveryStepEndWithOneReportAndNoWorkerLeft)
{
    const auto lines = firmwareLines(4);
    struct Outcome {
        int steps = 0;
        std::vector<std::string> problems;
    };
    const auto outcome = sim::runFaultTable("pixel-prop update", [&](PtyPeer::Fault fault, int step) {
        Outcome out;
        // The hand-over without discovery: cases run side by side, each with its own prop.
        ZpoiSim sim("ZPOI4_72_v0.37_x", 4096);
        sim.setBootLoader("BOOT01\r\n", 10ms);
        auto serial = AbstractSerial::makePort(sim.path());
        auto zpoi = std::make_shared<ZpoiDevice>(serial, "ZPOI4_72_v0.37_x", nullptr);
        Reports reports;
        zpoi->setUpdateFw(joined(lines), "f", reports.callback());
        if (!waitFor([&] { return sim.bootPeer() != nullptr; }, 20s)) {
            out.problems.push_back("no boot loader");
            return out;
        }
        // A late answer comes long after the prop's resends gave up, however long a loaded
        // machine kept the device's thread waiting.
        sim.bootPeer()->setFaultDelay(30s);
        sim.bootPeer()->planFault(fault, step);
        auto boot = AbstractSerial::makePort(sim.bootPeer()->path());
        if (!boot || !waitFor([&] { return boot->available() >= 8; }, 20s)) {
            out.problems.push_back("no announcement");
            return out;
        }
        zpoi->updateFw(boot);
        if (!reports.waitFor(1, sim::operationLimit) ||
            !waitFor([&] { return zpoi->runningWorkerCount() == 0; }, sim::operationLimit)) {
            out.problems.push_back("the run did not end");
            return out;
        }
        out.steps = sim.bootPeer()->steps();
        // Half of "O\r\n" is still the "O"; noise after it changes nothing; a port that goes after
        // the last answer has every line.
        const bool harmless = fault == PtyPeer::Fault::None || fault == PtyPeer::Fault::Garbage ||
                              fault == PtyPeer::Fault::Short ||
                              (fault == PtyPeer::Fault::Cut && step == static_cast<int>(lines.size()));
        if (reports.isError(0) == harmless)
            out.problems.push_back("report: " + reports.text(0));
        if (zpoi->serial->busy)
            out.problems.push_back("the port stayed busy");
        std::this_thread::sleep_for(100ms);
        if (reports.size() != 1)
            out.problems.push_back(std::to_string(reports.size()) + " reports");
        zpoi->stop();
        return out;
    });
    EXPECT_EQ(outcome.steps, static_cast<int>(lines.size()));
    EXPECT_TRUE(outcome.failures.empty()) << ::testing::PrintToString(outcome.failures);
}

} // namespace ks::test
