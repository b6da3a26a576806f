// The factory parameters of an RQ2 device over its port, against the simulated device: loading,
// applying with its progress lines and the verifying reload, and the product date.
#include "comm/AbstractSerial.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/rq2/UsbFactorySettings.h"
#include "sim/Rq2Sim.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using ks::ConfigMessageQueue;
using ks::test::waitFor;
using namespace std::chrono_literals;

namespace {

struct UsbSettingsRig {
    UsbSettingsRig()
    {
        // The port is shared with the settings, so a test can look at its busy flag, or set it,
        // from outside.
        port = std::make_shared<ks::Rq2Port>(ks::AbstractSerial::makePort(sim.path()));
        settings = std::make_shared<ks::UsbFactorySettings>(port, std::make_shared<ks::RqMainVariables>());
    }

    std::vector<ConfigMessageQueue::Line> lines() { return settings->messages->getLines(); }

    ks::sim::Rq2Sim sim;
    std::shared_ptr<ks::Rq2Port> port;
    std::shared_ptr<ks::UsbFactorySettings> settings;
};

// Needs an exact match of text and kind in the same line. In these tests kind 0 goes with plain
// notices, 1 with a verified upload and 2 with errors.
bool hasLine(const std::vector<ConfigMessageQueue::Line>& lines, const std::string& text, int kind)
{
    for (const auto& line : lines)
        if (line.text == text && line.kind == kind)
            return true;
    return false;
}

} // namespace

TEST(UsbFactorySettings, asksForTheListAgainWhenTheFirstRequestFails)
{
    UsbSettingsRig rig;
    // An error answer to "clf" makes the settings try "cld" once, and the list counts as loaded if
    // that works.
    rig.sim.setClfAnswer("E3");
    rig.settings->loadConfigInDevice();
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"clf", "cld"}));
    EXPECT_TRUE(rig.settings->configLoadedInDevice);

    rig.sim.clearCommands();
    rig.sim.setClfAnswer("");
    rig.settings->loadConfigInDevice();
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"clf"})) << "a silent device is not asked again";
    EXPECT_FALSE(rig.settings->configLoadedInDevice);
    rig.settings->loadParam("buf-sz");
    EXPECT_EQ(rig.sim.commands().size(), 1u) << "nothing is read before the list is loaded";
}

TEST(UsbFactorySettings, loadsTheParameterList)
{
    UsbSettingsRig rig;
    rig.sim.setParams({{"ustr", "Bob"}, {"buf-sz", "100"}, {"a", "b:c"}});
    bool done = false;
    // The load runs on the calling thread and calls back before it returns, so a plain bool is
    // enough and nothing has to wait.
    rig.settings->loadConfig([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(hasLine(rig.lines(), "Configuration loaded", 0));
    EXPECT_TRUE(rig.settings->paramsLoaded);
    EXPECT_EQ(rig.settings->getParamText("ustr", false), "Bob");
    EXPECT_EQ(rig.settings->getBufferSize(false), 100);
    EXPECT_EQ(rig.settings->getParamText("a", false), "b") << "pieces after the second are dropped";
    // The load also asks for run time and product date. The bare "Product date:" below is the text
    // for a date that is not set.
    EXPECT_EQ(rig.settings->runTimeText, "Run time: 2 h 1 min");
    EXPECT_EQ(rig.settings->productDateText, "Product date:");

    UsbSettingsRig empty;
    empty.sim.setParams({});
    done = false;
    // The callback comes after a failed load too, so a caller learns of failure from the message
    // and paramsLoaded, not from a missing call.
    empty.settings->loadConfig([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(hasLine(empty.lines(), "Loading configuration failed", 2));
    EXPECT_FALSE(empty.settings->paramsLoaded);
}

TEST(UsbFactorySettings, appliesChangesWithProgressAndVerifies)
{
    UsbSettingsRig rig;
    rig.sim.setParams({{"buf-sz", "100"}, {"ls0-sz", "10"}, {"ls1-sz", "20"}, {"ustr", "Bob"}});
    rig.settings->loadConfig({});
    // Four changed keys make each write worth 25 %, which gives the four progress texts expected
    // below.
    rig.settings->setParam("buf-sz", 200);
    rig.settings->setLsSize(0, 11);
    rig.settings->setLsSize(1, 21);
    rig.settings->setParamText("ustr", "Ann");

    // The progress line in place when each write reaches the device.
    std::mutex mutex;
    std::vector<std::string> progress;
    auto messages = rig.settings->messages;
    // The progress line is already updated when the command arrives, so the newest line belongs to
    // this very write. The hook may run on another thread than the test, hence the lock.
    rig.sim.onCommandSeen([&](const std::string& command) {
        if (command.rfind("cw ", 0) != 0)
            return;
        std::lock_guard lock(mutex);
        progress.push_back(messages->getLines().back().text);
    });
    // The position of the first line the apply will add; lines from the load stay in front of it.
    const size_t before = messages->size();
    std::atomic<bool> done{false};
    std::thread::id doneThread;
    rig.settings->applyChanges([&] {
        // Stored before done is set: the atomic flag then makes the value visible to the test
        // thread that waits on it.
        doneThread = std::this_thread::get_id();
        done = true;
    });
    // Only the start is compared, because the apply is already running and may have moved the
    // percentage on.
    EXPECT_EQ(messages->getLines()[before].text.substr(0, 9), "Applying ");
    ASSERT_TRUE(waitFor([&] { return done.load(); }, 20s));
    EXPECT_NE(doneThread, std::this_thread::get_id()) << "the apply runs on its own thread";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(progress, (std::vector<std::string>{"Applying 25 %", "Applying 50 %", "Applying 75 %",
                                                      "Applying 100 %"}));
    }
    const auto lines = rig.lines();
    EXPECT_EQ(lines[before].text, "Applying 100 %") << "one line counts up in place";
    EXPECT_TRUE(hasLine(lines, "Config is correctly uploaded", 1));
    EXPECT_EQ(rig.sim.params().at("ustr"), "Ann");
    // One "csf" follows all four writes, not one for each.
    EXPECT_EQ(rig.sim.commandsStartingWith("cs"), (std::vector<std::string>{"csf"}));
    EXPECT_TRUE(rig.settings->expectedParams.empty());
    // The callback is made from the apply thread itself, which is still finishing then, so the
    // port is checked only once no apply is left.
    EXPECT_TRUE(waitFor([&] { return rig.settings->runningApplyCount() == 0; }, 5s));
    EXPECT_FALSE(rig.port->serial->busy);
}

TEST(UsbFactorySettings, reportsAReloadThatDiffers)
{
    UsbSettingsRig rig;
    rig.sim.setParams({{"buf-sz", "100"}, {"ustr", "Bob"}});
    rig.settings->loadConfig({});
    rig.settings->setParam("buf-sz", 200);
    // The device refuses the write and keeps its value.
    rig.sim.errorReplyTo("cw buf-sz", 5);
    std::atomic<bool> done{false};
    rig.settings->applyChanges([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done.load(); }, 20s));
    // The verifying reload reads 100 where 200 was expected, and this difference is what gets
    // reported.
    EXPECT_TRUE(hasLine(rig.lines(), "Error, upload failed", 2));
    EXPECT_TRUE(rig.settings->expectedParams.empty());

    // The reload has also replaced the edited set with the device's values, so the refused 200 is
    // no longer pending and a second apply finds no difference.
    rig.settings->applyChanges([&] { FAIL() << "nothing to apply calls nothing"; });
    EXPECT_EQ(rig.lines().back().text, "No changes to apply");
    EXPECT_TRUE(waitFor([&] { return rig.settings->runningApplyCount() == 0; }, 5s));
}

TEST(UsbFactorySettings, refusesAnApplyWhileThePortIsBusy)
{
    UsbSettingsRig rig;
    rig.sim.setParams({{"buf-sz", "100"}});
    rig.settings->loadConfig({});
    // A change must be pending, or the apply would end with "No changes to apply" before the busy
    // port mattered.
    rig.settings->setParam("buf-sz", 200);
    rig.port->serial->busy = true;
    rig.sim.clearCommands();
    rig.settings->applyChanges({});
    EXPECT_EQ(rig.lines().back().kind, 2);
    // Checked without waiting, since a refusal must not start a thread at all. The change itself
    // is not sent either.
    EXPECT_EQ(rig.settings->runningApplyCount(), 0u);
    EXPECT_TRUE(rig.sim.commands().empty());
    rig.port->serial->busy = false;
}

TEST(UsbFactorySettings, writesTheProductDateAndReadsItBack)
{
    UsbSettingsRig rig;
    rig.settings->writeProductDate(2024, 1, 2);
    // The write is done when the call returns. The date goes out with its negative as a check
    // word, and the commands after it read back from the device, so the text below comes from its
    // reply and not from the arguments.
    EXPECT_EQ(rig.sim.commands(),
              (std::vector<std::string>{"tst", "tsp 0x18010200 0xe7fefe00", "trp", "trt"}));
    EXPECT_EQ(rig.settings->productDateText, "Product date:    2.1.2024");
    EXPECT_TRUE(hasLine(rig.lines(), "Product date: 2.1.2024", 0));
}
