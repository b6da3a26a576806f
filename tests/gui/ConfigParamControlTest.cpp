// The device configurator's model against a simulated RQ2 device: outputs and segments read from
// the parameters, every edit written back within its frame with the counts, buffer size and A/B
// split kept in step, the brightness and its cap, the segment clamp, the output and segment
// operations, the product date, and the work of completions handed to the main thread.
#include "ConfigRig.h"

#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "core/Developer.h"
#include "sim/RemoteSim.h"
#include "support/Waiting.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using Output = ConfigParamControl::Output;
using Segment = ConfigParamControl::Segment;

// The expected counts show the two rules of reading: a strip becomes an output when its size is
// not 0, and its segments run up to the first count of 0.
TEST(ConfigParamControl, outputsAndSegmentsFollowTheParameters)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;
        std::vector<std::vector<int>> counts;
    };
    // In the first case ls0-vmn.0 is still 100, yet size 0 leaves no output. In the second ls1-tp
    // stays 0, so the type does not decide. In the last ls1-vmt.0 stays 0 while the segment reads
    // as 5 LEDs: the count comes from vmn, not from the ends.
    const Case cases[] = {
        {"no first strip", {{"ls0-sz", "0"}}, {}},
        {"two strips", {{"ls1-sz", "50"}, {"ls1-vmn.0", "50"}, {"ls1-vmt.0", "49"}}, {{100}, {50}}},
        {"a gap ends the segments", {{"ls0-vmn.1", "0"}, {"ls0-vmn.2", "20"}}, {{100}}},
        {"three strips", {{"ls1-sz", "5"}, {"ls1-vmn.0", "5"}, {"ls2-sz", "7"}, {"ls2-vmn.0", "7"}},
         {{100}, {5}, {7}}},
    };
    for (const auto& c : cases) {
        auto params = rq2ConfigParams();
        for (const auto& [key, value] : c.changes)
            params[key] = value;
        ConfigRig rig(params);
        rig.load();
        std::vector<std::vector<int>> counts;
        for (const auto& output : rig.model->outputs) {
            counts.emplace_back();
            for (const auto& segment : output->segments)
                counts.back().push_back(segment->count);
        }
        EXPECT_EQ(counts, c.counts) << c.name;
        for (size_t i = 0; i < rig.model->outputs.size(); ++i)
            EXPECT_EQ(rig.model->outputs[i]->name, "Digital output " + std::to_string(i + 1)) << c.name;
    }
}

// Only one end of a segment is moved by hand; one frame has to derive everything that depends on
// it. The test also holds the synchronisation to writing nothing when nothing was edited, since it
// runs in every frame.
TEST(ConfigParamControl, anEditReachesTheParametersWithItsCountsBufferAndSplitInOneFrame)
{
    ConfigRig rig;
    rig.load();
    ASSERT_EQ(rig.model->outputs.size(), 1u);
    EXPECT_EQ(rig.model->bufferSize, 100);
    EXPECT_EQ(rig.model->bufferSizeText, "Buffer size:   100");
    EXPECT_EQ(rig.model->abPosition, 50);
    EXPECT_EQ(rig.model->abType, 0);
    EXPECT_EQ(rig.model->brightness, 100.0);
    EXPECT_TRUE(rig.model->autoOff);
    // load() already includes a frame's synchronisation, so this shows that opening the
    // configurator does not mark any parameter as changed.
    EXPECT_TRUE(rig.settings->getChangedParams().empty()) << "reading changes nothing";

    // From 0 to 149 makes 150 LEDs, which become the segment's count, the output's size and the
    // buffer size. The split was in the middle, 50 of 100, and stays there: 75, or 0x4B.
    rig.model->outputs[0]->segments[0]->to = 149;
    rig.frame();
    EXPECT_EQ(rig.edited("ls0-vmt.0"), "149");
    EXPECT_EQ(rig.edited("ls0-vmn.0"), "150");
    EXPECT_EQ(rig.edited("ls0-sz"), "150");
    EXPECT_EQ(rig.edited("buf-sz"), "150");
    EXPECT_EQ(rig.edited("ab-pos"), "0x0000004B");
    EXPECT_EQ(rig.model->abPosition, 75);
    EXPECT_EQ(rig.model->outputs[0]->totalText, "150");
    const auto changed = rig.settings->getChangedParams();
    // The five are ls0-vmt.0, ls0-vmn.0, ls0-sz, buf-sz and ab-pos; a sixth would mean that the
    // synchronisation touched something unrelated.
    EXPECT_EQ(changed.size(), 5u);
    rig.frame();
    EXPECT_EQ(rig.settings->getChangedParams(), changed) << "a second frame writes nothing more";
}

// The percentage and the stored byte do not map one to one, so converting back and forth could
// drift or write in every frame. The checks pin the bytes, when they are written, and that a value
// merely read is left alone.
TEST(ConfigParamControl, brightnessAndSwitchOffAreWrittenInTheirForms)
{
    ConfigRig rig;
    rig.load();
    rig.model->brightness = 50.0;
    rig.frame();
    // The scale is not linear: 50 % gives 56, not 128. The second byte is half of the first, here
    // 28, and 1 for the 2 written further down.
    EXPECT_EQ(rig.settings->getParamByte("brcfg", 0), 56);
    EXPECT_EQ(rig.settings->getParamByte("brcfg", 1), 28);
    // The output's own byte still has the loaded 0xFF after the first frame; it takes over the new
    // brightness only in the next one.
    EXPECT_EQ(rig.settings->getLsCfgByte(0), 255);
    rig.frame();
    EXPECT_EQ(rig.settings->getLsCfgByte(0), 56) << "the outputs follow a frame later";
    EXPECT_EQ(ConfigParamControl::brightnessToPercent(56), 50.0);

    // 10 % reads back as 11 %: its byte is written once, not every frame.
    rig.model->brightness = 10.0;
    rig.frame();
    EXPECT_EQ(rig.settings->getParamByte("brcfg", 0), 2);
    EXPECT_EQ(rig.settings->getParamByte("brcfg", 1), 1);
    // The 9 is a marker: if the next frame wrote the brightness again, this byte would go back to
    // 1.
    rig.settings->setParamByte("brcfg", 1, 9);
    rig.frame();
    EXPECT_EQ(rig.settings->getParamByte("brcfg", 1), 9) << "the same byte is not written again";

    rig.model->autoOff = false;
    rig.frame();
    EXPECT_EQ(rig.edited("w2sleep"), "0x00000000");
    rig.model->autoOff = true;
    rig.frame();
    // Switching on again brings back the same value the device had reported, not merely something
    // other than 0.
    EXPECT_EQ(rig.edited("w2sleep"), "0x001B7740");

    // A loaded byte that no whole percentage gives stays as the device has it.
    auto params = rq2ConfigParams();
    params["brcfg"] = "0x00007FFE";
    ConfigRig odd(params);
    odd.load();
    // The low byte 0xFE is 254, shown as 99 %. Writing the byte for 99 % back would change the
    // device's value without any edit, which the empty set of changes below rules out.
    EXPECT_EQ(odd.model->brightness, 99.0);
    odd.frame();
    EXPECT_TRUE(odd.settings->getChangedParams().empty());
}

TEST(ConfigParamControl, theBrightnessCapFollowsTheLedCount)
{
    // The LEDs of all outputs are added up: 200 alone allow 87 %, 200 and 150 together only 67 %.
    // A total of 150 is still free of any cap.
    const std::pair<std::vector<int>, double> cases[] = {
        {{300}, 72.0}, {{200, 150}, 67.0}, {{200}, 87.0}, {{600}, 52.0}, {{150}, 100.0}};
    for (const auto& [totals, cap] : cases) {
        // No settings are needed here: the cap is worked out from the totals of the outputs placed
        // in the model.
        ConfigParamControl model(nullptr);
        for (size_t i = 0; i < totals.size(); ++i)
            model.outputs.push_back(std::make_shared<Output>(static_cast<int>(i), totals[i], 255));
        model.brightness = 100.0;
        EXPECT_EQ(model.isOverLedLimit(), cap < 100.0);
        model.limitBrightness();
        EXPECT_EQ(model.brightness, cap) << totals.size() << " outputs, " << totals[0];
        // 30 is below the lowest cap in the table, 52, so limiting must not raise it to the cap.
        model.brightness = 30.0;
        model.limitBrightness();
        EXPECT_EQ(model.brightness, 30.0) << "a brightness below the cap stays";
    }
}

// The last argument names the end that was just moved. That end stays where it is, and the other
// one is fitted to the count the segment may have.
TEST(ConfigParamControl, aClampedSegmentKeepsItsOutputWithin600Leds)
{
    // The total of 650 is the first segment's 550 plus the 100 of the one under test, so the
    // output starts 50 over the limit.
    const auto output = std::make_shared<Output>(0, 650, 255);
    output->segments.push_back(std::make_shared<Segment>(0, 550, 0, 549));
    const auto segment = std::make_shared<Segment>(1, 100, 0, 99);
    output->segments.push_back(segment);

    // 700 typed: the field stores 599, which the clamp answers with 550..599.
    segment->to = 599;
    // The other segment leaves 600 - 550 = 50 LEDs. The upper end was moved and stays at 599, so
    // the lower one becomes 599 - 50 + 1 = 550.
    ConfigParamControl::clampSegment(segment, output, segment->to);
    EXPECT_EQ(segment->from, 550);
    EXPECT_EQ(segment->to, 599);
    EXPECT_EQ(segment->count, 50);
    EXPECT_TRUE(segment->changed);

    // The lower end moved: the upper one follows.
    segment->from = 100;
    // The ends now span 500 LEDs while the count says 50. The count wins: with the lower end held
    // at 100, the upper one becomes 100 + 50 - 1 = 149.
    segment->to = 599;
    segment->count = 50;
    // Cleared by hand, so that the mark checked below can come only from this second call.
    segment->changed = false;
    ConfigParamControl::clampSegment(segment, output, segment->from);
    EXPECT_EQ(segment->to, 149);
    EXPECT_TRUE(segment->changed) << "a segment within the limit is marked too";

    // Within the limit nothing moves.
    segment->from = 0;
    segment->to = 9;
    segment->count = 10;
    ConfigParamControl::clampSegment(segment, output, segment->to);
    EXPECT_EQ(segment->from, 0);
    EXPECT_EQ(segment->to, 9);
}

// The operations write parameter keys at once, while the model's lists follow in the next frame.
// That is why the keys are checked right after a call and the lists only after frame(), and why a
// frame has to lie between two operations that build on each other.
TEST(ConfigParamControl, outputsAndSegmentsAreAddedAndRemovedThroughTheKeysOnly)
{
    ConfigRig rig;
    rig.load();
    // "+" with 550 LEDs and a last segment of 100: the new one holds 50, from 0 to 49.
    rig.model->outputs[0]->segments[0]->to = 449;
    rig.frame();
    rig.settings->setLsVmn(0, 1, 100);
    rig.settings->setLsVmf(0, 1, 0);
    rig.settings->setLsVmt(0, 1, 99);
    // The second segment was put straight into the parameters, so the fields have to be rebuilt
    // before the model knows of it.
    rig.model->loadFromSettings();
    ASSERT_EQ(rig.model->outputs[0]->segments.size(), 2u);
    rig.model->addSegment(0);
    EXPECT_EQ(rig.edited("ls0-vmf.2"), "0");
    EXPECT_EQ(rig.edited("ls0-vmt.2"), "49");
    EXPECT_EQ(rig.edited("ls0-vmn.2"), "50");
    rig.frame();
    ASSERT_EQ(rig.model->outputs[0]->segments.size(), 3u);
    EXPECT_EQ(rig.model->outputs[0]->total, 600);
    rig.model->addSegment(0);
    EXPECT_EQ(rig.edited("ls0-vmn.3"), "0") << "a full output takes no segment";

    rig.model->removeLastSegment(0);
    rig.frame();
    EXPECT_EQ(rig.model->outputs[0]->segments.size(), 2u);

    rig.model->addOutput();
    rig.frame();
    ASSERT_EQ(rig.model->outputs.size(), 2u);
    // A new output covers the whole buffer, whatever its size is at that moment. Its type equals
    // that of ls0-tp; the end of the test shows the last digit becoming 0 once strip 0 has been
    // removed.
    EXPECT_EQ(rig.edited("ls1-sz"), std::to_string(rig.model->bufferSize));
    EXPECT_EQ(rig.edited("ls1-tp"), "0x00020001");
    rig.model->addOutput();
    rig.frame();
    EXPECT_EQ(rig.model->outputs.size(), 2u) << "two outputs take no third";

    rig.model->removeLastOutput();
    // Without this frame the model would still list two outputs, and the second removal would aim
    // at the same one again.
    rig.frame();
    rig.model->removeLastOutput();
    rig.frame();
    EXPECT_TRUE(rig.model->outputs.empty());
    EXPECT_EQ(rig.edited("ls0-tp"), "0x00000000");

    // Nothing to remove, positions outside the list: nothing happens, nothing is read.
    const auto before = rig.settings->getEditedParams();
    rig.model->removeLastOutput();
    rig.model->removeLastSegment(0);
    rig.model->removeLastSegment(-1);
    rig.model->addSegment(5);
    EXPECT_EQ(rig.settings->getEditedParams(), before);

    // With no output, "+ Add output" makes strip 0 over the whole buffer.
    rig.model->bufferSize = 120;
    rig.model->addOutput();
    rig.frame();
    ASSERT_EQ(rig.model->outputs.size(), 1u);
    EXPECT_EQ(rig.edited("ls0-sz"), "120");
    EXPECT_EQ(rig.edited("ls0-vmt.0"), "119");
    EXPECT_EQ(rig.edited("ls0-tp"), "0x00020000") << "the LED type of a removed strip 0 is gone";
}

TEST(ConfigParamControl, theDeviceNameIsWrittenWithoutControlCharacters)
{
    ConfigRig rig;
    rig.load();
    // Control characters are dropped, not replaced by spaces. A line break kept in the name would
    // split its line in a saved file, which has one key per line.
    rig.model->deviceName = "Left\r\nclub\t1";
    rig.frame();
    EXPECT_EQ(rig.edited("ustr"), "Leftclub1");
    // The field is corrected along with the parameter, so it shows what is really stored.
    EXPECT_EQ(rig.model->deviceName, "Leftclub1");

    auto params = rq2ConfigParams();
    // The literal is split because "\x01B" would be read as one hexadecimal escape that swallows
    // the B.
    params["ustr"] = std::string("A\x01") + "B";
    ConfigRig loaded(params);
    loaded.load();
    EXPECT_EQ(loaded.model->deviceName, "AB");
    loaded.frame();
    EXPECT_EQ(loaded.edited("ustr"), "AB");
}

TEST(ConfigParamControl, anImpossibleProductDateIsRefused)
{
    ConfigRig rig;
    rig.load();
    // Drops the commands recorded while loading, so the counts below cover only what
    // setProductDate() sends.
    rig.sim.clearCommands();
    rig.model->setProductDate(2024, 2, 31);
    EXPECT_TRUE(rig.hasLine("Not a date: 31.2.2024, the product date was not set", 2));
    EXPECT_TRUE(rig.sim.commandsStartingWith("tsp").empty());
    // 2024 is a leap year, so the 29th is valid where the 31st was not. The single command found
    // afterwards belongs to this call.
    rig.model->setProductDate(2024, 2, 29);
    ASSERT_EQ(rig.sim.commandsStartingWith("tsp").size(), 1u);
    EXPECT_EQ(rig.settings->getProductDateText(), "Product date:    29.2.2024");
}

TEST(ConfigParamControl, summaryListsTheStoredAndChangedParameters)
{
    ConfigRig rig;
    rig.load();
    rig.frame();
    EXPECT_TRUE(rig.model->summaryText.empty()) << "with the output map only the developer switch shows it";
    Developer::configShowParams = true;
    // The developer switch allows the summary to be shown; changing this box also makes the
    // synchronisation raise the changed flag, which is checked below.
    rig.model->showAdvanced = true;
    rig.model->deviceName = "Ann";
    rig.frame();
    EXPECT_TRUE(rig.model->takeChanged()) << "the Advanced box rebuilds the pages";
    // The first number counts the whole edited set, the second only what differs from the device,
    // here just the name.
    const std::string head = "Stored params: " + std::to_string(rig.settings->getEditedParams().size()) +
                             "\nChanged params: 1\n\n";
    ASSERT_EQ(rig.model->summaryText.substr(0, head.size()), head);
    EXPECT_NE(rig.model->summaryText.find("ustr:Ann\n"), std::string::npos);
}

// A radio prop behind a simulated remote: its load completes on the remote's serial thread.
class RemotePropRig {
public:
    RemotePropRig()
    {
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, nullptr, RemoteType::Classic);
        // Date and mode are filled in by hand, so the rig does not depend on a firmware query to
        // the simulated remote.
        remote->rqFirmware->firmwareDate = 20210803;
        remote->rqFirmware->setMode("G");
        sim::RemoteSim::Prop prop;
        prop.address = "32";
        prop.listLine = "GRP>R:slave;DA:2a;LA:5;FL:IG---+";
        for (const auto& [key, value] : rq2ConfigParams())
            prop.params.emplace_back(key, value);
        // Taken from the finished list, so it has to come after the loop: the prop announces
        // exactly as many lines as it holds.
        prop.announcedLines = static_cast<int>(prop.params.size());
        sim.addProp(prop);
        // The remote's list is fed the same line the simulated prop has, which makes the prop
        // known under the "2a" of its DA field without waiting for a scan.
        remote->slaveList->update({RemoteCmdLine(prop.listLine)});
        slave = remote->slaveList->getSlaveByUid("2a");
        model = std::make_shared<ConfigParamControl>(slave->factorySettings);
    }
    // The members are destroyed only after this body, so the remote is stopped while the model and
    // the simulator it works with still exist.
    ~RemotePropRig() { remote->stop(); }

    // Declared first, so the data folder exists before the other members are made and is removed
    // after they are gone.
    TempDataDir data;
    sim::RemoteSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
    SlaveDeviceRef slave;
    std::shared_ptr<ConfigParamControl> model;
};

TEST(ConfigParamControl, aLoadFinishedOnTheSerialThreadLeavesTheFileImportToTheMainThread)
{
    RemotePropRig rig;
    const auto file = rig.data.root() / "club.fcfg";
    ASSERT_TRUE(fw::writeFileSafely(file, "ustr:Club\n"));
    // Set by hand to stand for a file remembered from an earlier load; the file itself has never
    // been read here.
    ConfigParamControl::lastConfigFilePath = file;
    rig.model->loadListOfParamsAndLastConfig();
    const auto settings = rig.slave->factorySettings;
    ASSERT_TRUE(waitFor([&] { return settings->paramsLoaded.load(); }, 60s));
    // Loaded parameters do not yet mean that the model's own completion has run, so its flag is
    // waited for separately.
    ASSERT_TRUE(waitFor([&] { return rig.model->changed.load(); }, 10s));
    // Gives an import wrongly started on the serial thread time to show before the name is
    // checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(settings->getParamText("ustr"), "Bob") << "the serial thread imported nothing";
    // This call does the waiting import on the calling thread, which is why the name changes only
    // now.
    EXPECT_TRUE(rig.model->takeChanged());
    EXPECT_EQ(settings->getParamText("ustr"), "Club");
    EXPECT_TRUE(settings->hasSegmentParams());
    const auto lines = settings->messages->getLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "club.fcfg loaded");
}

TEST(ConfigParamControl, aCompletionAfterTheModelWentReachesNothing)
{
    RemotePropRig rig;
    // Held separately, because the settings must stay reachable after the model is gone.
    const auto settings = rig.slave->factorySettings;
    rig.model->loadListOfParams();
    // The model is destroyed with its load possibly still under way on the serial thread. The
    // completion must then do without it, while the settings, which the prop also holds, still
    // receive their parameters.
    rig.model.reset();
    ASSERT_TRUE(waitFor([&] { return settings->paramsLoaded.load(); }, 60s));
    EXPECT_FALSE(settings->getLoadedParams().empty());
}

} // namespace
} // namespace ks::test
