// Commands written into the address path ("/kestrelon/start/2/time/2000"), handled by the inline
// handler of the OSC receiver: what each path runs and the lines it leaves.
#include "comm/ConfigMessageQueue.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "osc/IoPoll.h"
#include "osc/OscReceiver.h"
#include "support/OscTools.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <tuple>

namespace ks {
namespace {

using Lines = std::vector<std::string>;
using ShowStart = std::tuple<int, int, int, int, int>;

// Feeds command paths to the receiver's inline handler and compares the callbacks they fire and
// the status lines they leave. SetUp hooks the fixture to the global command queues, so a started
// show lands in runs and a command text lands in emitted. Bank and brightness travel in the
// globals currentBank and brightnessLevel, which the table test resets before each path. Two tests
// call handleInline directly, and the last sends a datagram and polls the I/O context.
class OscInlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback carries no bank or brightness, so both are read from the globals at call
        // time. They count from 0 there and from 1 in the paths: currentBank 1 is recorded as bank
        // 2.
        onOscRunShow.add([this](int time, int delay, int duration) {
            runs.emplace_back(currentBank + 1, time, delay, brightnessLevel + 1, duration);
        });
        for (auto* queue : {&onOscRandom, &onOscDynamic, &onOscColor})
            queue->add([this](std::string text) { emitted.push_back(text); });
        onOscBrightness.add([this](int level) { emitted.push_back("level " + std::to_string(level)); });
    }
    Lines lines() const
    {
        // Each entry is the numeric kind, a space and the text, so one comparison checks both: "0
        // ..." for ordinary lines, "2 ..." for errors.
        Lines out;
        for (const auto& line : osc->messageQueue->getLines())
            out.push_back(std::to_string(line.kind) + " " + line.text);
        return out;
    }

    asio::io_context io;
    // Built from io and declared after it, so the receiver is destroyed before the context it
    // uses.
    std::shared_ptr<OscReceiver> osc = std::make_shared<OscReceiver>(io);
    std::vector<ShowStart> runs;
    Lines emitted;
};

TEST_F(OscInlineTest, pathsRunTheCommandsTheyName)
{
    // An empty line field skips the check of the second line's text; runs and emitted are compared
    // for all cases.
    struct Case {
        const char* address;
        // The line after "Inline message: ...".
        std::string line;
        std::vector<ShowStart> runs;
        Lines emitted;
    };
    // Numbers in the paths count from 1 and most commands count from 0: dynmode 3 with pos 5
    // becomes e24, digits 2 and 4. Out-of-range values are clamped, as speed 200 to s99. Seconds
    // become milliseconds, 1.5 to 1500, and the later time/9000 does not replace them. A start
    // brightness of 0 leaves the current level 5, shown as 6.
    const std::vector<Case> cases = {
        {"/kestrelon/start/2/time/2000/delay/5000/brightness/1",
         "Run show - bank: 2  time: 2000 mS  delay: 5000 mS  brightness: 1  duration: -1 mS", {{2, 2000, 5000, 1, -1}}, {}},
        {"/kestrelon/start/2", "Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 6  duration: -1 mS",
         {{2, 0, 0, 6, -1}}, {}},
        {"/kestrelon/start/1/timeseconds/1.5/time/9000", "", {{1, 1500, 0, 6, -1}}, {}},
        {"/kestrelon/start/1/delayseconds/2/durationseconds/0.25", "", {{1, 0, 2000, 6, 250}}, {}},
        {"/kestrelon/start/2/start/3", "", {{2, 0, 0, 6, -1}}, {}},
        // "time" is read as the bank: not a number, so bank 0, which plays bank 1.
        {"/kestrelon/start/time/2000", "", {{1, 0, 0, 6, -1}}, {}},
        {"/kestrelon/start/1/timeseconds/nan/duration/x", "", {{1, 0, 0, 6, -1}}, {}},
        {"/kestrelon/start/3/brightness/0", "", {{3, 0, 0, 6, -1}}, {}},
        {"/kestrelon/brightness/6", "Brightness 6", {}, {"level 5"}},
        {"/kestrelon/brightness/x", "Brightness 1", {}, {"level 0"}},
        {"/kestrelon/color/r1/255/g1/0/b1/0", "Set color cmd: 255,0,0,-1,-1,-1", {}, {"255,0,0,-1,-1,-1"}},
        {"/kestrelon/random/speed/4", "Random cmd: B0s3", {}, {"B0s3"}},
        {"/kestrelon/dynmode/3/pos/5", "Set dynamic mode cmd: e24", {}, {"e24"}},
        {"/kestrelon/dynmode/3", "Set dynamic mode cmd: B2", {}, {"B2"}},
        {"/kestrelon/dyncolorb/12", "Set dynamic color cmd: cb12", {}, {"cb12"}},
        {"/kestrelon/dynab/1", "Set dynamic AB cmd: mA*A", {}, {"mA*A"}},
        {"/kestrelon/dynpos/7", "Set dynamic pos cmd: S6", {}, {"S6"}},
        {"/kestrelon/dynspeed/200", "Set dynamic speed cmd: s99", {}, {"s99"}},
    };
    for (const Case& c : cases) {
        runs.clear();
        emitted.clear();
        // Paths change these globals, start/2 for one, so without the reset a case would inherit
        // the bank or brightness of the one before.
        brightnessLevel = 5;
        currentBank = 0;
        // The queue is not emptied between cases; its size marks where this case's lines begin.
        const size_t before = osc->messageQueue->size();
        osc->handleInline(c.address);
        const Lines all = lines();
        const Lines added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // Stops the test before added[0] and added[1] are read from a shorter list.
        ASSERT_EQ(added.size(), 2u) << c.address;
        EXPECT_EQ(added[0], std::string("0 Inline message: ") + c.address);
        if (!c.line.empty()) {
            EXPECT_EQ(added[1], "0 " + c.line) << c.address;
        }
        EXPECT_EQ(runs, c.runs) << c.address;
        EXPECT_EQ(emitted, c.emitted) << c.address;
    }
}

TEST_F(OscInlineTest, unknownPathsGiveTheErrorLine)
{
    // A path of one or two parts leaves the error alone. From three parts on, the inline line
    // comes first, even when the command is then not recognised. The last case shows that a valid
    // command behind another first part is not run.
    const std::pair<const char*, Lines> cases[] = {
        {"/kestrelon", {"2 Error: /kestrelon unknow message"}},
        {"/kestrelon/go", {"2 Error: /kestrelon/go unknow message"}},
        {"/kestrelon/ping/1", {"0 Inline message: /kestrelon/ping/1", "2 Error: /kestrelon/ping/1 unknow message"}},
        {"/kestrelon/stop/now", {"0 Inline message: /kestrelon/stop/now", "2 Error: /kestrelon/stop/now unknow message"}},
        {"/show/kestrelon/start/2",
         {"0 Inline message: /show/kestrelon/start/2", "2 Error: /show/kestrelon/start/2 unknow message"}},
    };
    for (const auto& [address, expected] : cases) {
        const size_t before = osc->messageQueue->size();
        osc->handleInline(address);
        const Lines all = lines();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expected) << address;
    }
    EXPECT_TRUE(runs.empty());
}

TEST_F(OscInlineTest, aPathSentFromOutsideLeavesThreeLines)
{
    // The port has to be set before setOscOn, which opens the socket on it.
    osc->port = test::freeUdpPort();
    osc->setOscOn();
    ASSERT_TRUE(osc->receiver);
    ASSERT_EQ(test::oscSend(static_cast<uint16_t>(osc->port), "/kestrelon/ping/1"), 0);
    // Handlers run inside pollIo, so the wait has to poll. The count of 4 includes the line left
    // by switching on.
    ASSERT_TRUE(test::waitFor([&] {
        pollIo(io);
        return osc->messageQueue->size() == 4;
    }));
    EXPECT_EQ(lines(), (Lines{"0 OSC on, port: " + std::to_string(osc->port), "0 >>> /kestrelon/ping/1 args(0)  ",
                              "0 Inline message: /kestrelon/ping/1", "2 Error: /kestrelon/ping/1 unknow message"}));
}

} // namespace
} // namespace ks
