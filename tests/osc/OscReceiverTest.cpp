// The application's OSC receiver on loopback: what each address does with its arguments, the
// lines it leaves for the dialog, switching on and off, the senders it hears, and failures.
// oscsend is the outside client; the I/O context is polled as the frame loop polls it.
#include "comm/ConfigMessageQueue.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "osc/IoPoll.h"
#include "osc/OscReceiver.h"
#include "support/LogCapture.h"
#include "support/OscTools.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <tuple>

namespace ks {
namespace {

using Lines = std::vector<std::string>;

// Drives the application's receiver from outside over UDP and looks at what comes out: callbacks,
// status lines, posted actions and log text. SetUp hooks the global queues, start opens the
// receiver on a free port, and exchange sends one message and returns the lines it left. Datagrams
// are read on a receiving thread, but their commands take effect when the test calls pollIo, so a
// test has to poll before it checks. Bank, brightness and the on/off status are globals that the
// tests read and set directly.
class OscReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records time, delay and duration. The bank and brightness of a run are not passed along
        // and have to be checked through the globals or the status line.
        onOscRunShow.add([this](int time, int delay, int duration) { runs.emplace_back(time, delay, duration); });
        for (auto* queue : {&onOscRandom, &onOscDynamic, &onOscColor, &onOscDirect})
            queue->add([this](std::string text) { emitted.push_back(text); });
        onOscBrightness.add([this](int level) { emitted.push_back("level " + std::to_string(level)); });
        onOscPing.add([this] { emitted.push_back("ping"); });
        // One queue serves both pairing commands; the flag tells a new pairing from adding to the
        // group.
        onOscPairing.add([this](bool fresh) { emitted.push_back(fresh ? "pair new" : "pair add"); });
        onOscStopPairing.add([this] { emitted.push_back("pair stop"); });
        onOscBlackout.add([this] { emitted.push_back("blackout"); });
        onOscStandby.add([this] { emitted.push_back("standby"); });
    }

    // On a port free a moment ago.
    void start()
    {
        // The port comes before setOscOn, which binds to it. A failed ASSERT here leaves start
        // alone, not the test that called it.
        osc->port = test::freeUdpPort();
        osc->setOscOn();
        ASSERT_TRUE(oscStatus);
        ASSERT_TRUE(osc->receiver);
    }
    uint16_t port() const { return static_cast<uint16_t>(osc->port); }

    // A negative kind returns the lines of all kinds.
    Lines lines(int kind = -1) const
    {
        Lines out;
        for (const auto& line : osc->messageQueue->getLines())
            if (kind < 0 || line.kind == kind)
                out.push_back(line.text);
        return out;
    }
    bool pollUntil(const std::function<bool()>& condition)
    {
        return test::waitFor([&] {
            // Runs the same call as the frame loop, so handlers execute on the test's thread.
            pollIo(io);
            return condition();
        });
    }
    // Sends one message and returns the lines it left, its log line first.
    Lines exchange(const std::string& address, const std::string& types = "", const std::vector<std::string>& values = {})
    {
        // The list is not cleared between messages, so its earlier size separates the new lines
        // from the old.
        const size_t before = osc->messageQueue->size();
        EXPECT_EQ(test::oscSend(port(), address, types, values), 0);
        Lines added;
        EXPECT_TRUE(pollUntil([&] {
            const Lines all = lines();
            // The bound keeps the start inside the list should it have become shorter since the
            // size was taken.
            added.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
            // Returns at the first new line, so a message has to leave all its lines within one
            // poll for the result to be complete.
            return !added.empty();
        })) << address;
        return added;
    }

    asio::io_context io;
    std::shared_ptr<OscReceiver> osc = std::make_shared<OscReceiver>(io);
    std::vector<std::tuple<int, int, int>> runs;
    Lines emitted;
};

TEST_F(OscReceiverTest, startAloneRunsTheCurrentBankFromTheStartAtTheCurrentBrightness)
{
    start();
    EXPECT_EQ(lines(), Lines{"OSC on, port: " + std::to_string(port())});
    // A start without arguments takes time 0, delay 0 and duration -1, and keeps the current bank
    // 1 and brightness 6.
    EXPECT_EQ(exchange("/kestrelon/start"),
              (Lines{">>> /kestrelon/start args(0)  ",
                     "Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 6  duration: -1 mS"}));
    EXPECT_EQ(runs, (std::vector<std::tuple<int, int, int>>{{0, 0, -1}}));

    // Bank 9 and brightness 0 play bank 5 at brightness 1; bank -1 then keeps bank 5.
    exchange("/kestrelon/start", "iiiii", {"9", "100", "200", "0", "3000"});
    // The bank is clamped to 5 and stored from 0 as 4. Brightness 0 likewise becomes 1, stored as
    // 0, and the next start without a brightness picks it up.
    EXPECT_EQ(currentBank, 4);
    EXPECT_EQ(brightnessLevel, 0);
    EXPECT_EQ(exchange("/kestrelon/start", "i", {"-1"}).back(),
              "Run show - bank: 5  time: 0 mS  delay: 0 mS  brightness: 1  duration: -1 mS");
}

TEST_F(OscReceiverTest, eachAddressLeavesItsLineAndItsCommand)
{
    start();
    struct Case {
        const char* address;
        const char* types;
        std::vector<std::string> values;
        Lines lines;
        Lines emitted;
    };
    // An argument of the wrong type leaves an error line and counts as not given, so the float
    // brightness 1 keeps 6 and the float time 1.5 becomes 0. The seconds address takes floats and
    // integers: 1.5 gives 1500 and 5 gives 5000. Values are clamped and then counted from 0:
    // dynmode 0 with position 20 becomes e07. Colour parts stay between -1 and 255, with -1 for
    // those not given, so 999 becomes 255 and -7 becomes -1.
    const std::vector<Case> cases = {
        {"/kestrelon/start", "i", {"2"},
         {">>> /kestrelon/start args(1)   INTEGER_32 : 2 ",
          "Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 6  duration: -1 mS"},
         {}},
        {"/kestrelon/start", "if", {"2", "1.5"},
         {">>> /kestrelon/start args(2)   INTEGER_32 : 2  FLOAT : 1.5 ",
          "Error argument type: Using FLOAT instead of INTEGER_32",
          "Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 6  duration: -1 mS"},
         {}},
        {"/kestrelon/start/seconds", "ififf", {"2", "1.5", "5", "1", "10.25"},
         {">>> /kestrelon/start/seconds args(5)   INTEGER_32 : 2  FLOAT : 1.5  INTEGER_32 : 5  FLOAT : 1  FLOAT : 10.25 ",
          "Error argument type: Using FLOAT instead of INTEGER_32",
          "Run show - bank: 2  time: 1500 mS  delay: 5000 mS  brightness: 6  duration: 10250 mS"},
         {}},
        {"/kestrelon/start/seconds", "ifiif", {"2", "1.5", "5", "1", "10.25"},
         {">>> /kestrelon/start/seconds args(5)   INTEGER_32 : 2  FLOAT : 1.5  INTEGER_32 : 5  INTEGER_32 : 1  FLOAT : 10.25 ",
          "Run show - bank: 2  time: 1500 mS  delay: 5000 mS  brightness: 1  duration: 10250 mS"},
         {}},
        {"/kestrelon/dynmode", "ii", {"0", "20"}, {"Set dynamic mode cmd: e07"}, {"e07"}},
        {"/kestrelon/dynmode", "i", {"150"}, {"Set dynamic mode cmd: B99"}, {"B99"}},
        {"/kestrelon/dynmode", "ii", {"3", "5"}, {"Set dynamic mode cmd: e24"}, {"e24"}},
        {"/kestrelon/random", "iiii", {"10", "3", "6", "2"}, {"Random cmd: B0d10s2b5m2"}, {"B0d10s2b5m2"}},
        {"/kestrelon/random", "s", {"x"},
         {"Error argument type: Using STRING instead of INTEGER_32", "Random cmd: B0"}, {"B0"}},
        {"/kestrelon/brightness", "i", {"4"}, {"Brightness 4"}, {"level 3"}},
        {"/kestrelon/brightness", "", {}, {"Brightness 1"}, {"level 0"}},
        {"/kestrelon/dyncolorr", "i", {"300"}, {"Set dynamic color cmd: cr255"}, {"cr255"}},
        {"/kestrelon/dyncolorg", "", {}, {"Set dynamic color cmd: cg0"}, {"cg0"}},
        {"/kestrelon/dyncolorb", "i", {"-40"}, {"Set dynamic color cmd: cb0"}, {"cb0"}},
        {"/kestrelon/dyncolorwheel", "", {}, {"Set dynamic color wheel cmd: c0x000000"}, {"c0x000000"}},
        {"/kestrelon/dyncolorwheel", "ff", {"0", "1"}, {"Set dynamic color wheel cmd: c0xff0000"}, {"c0xff0000"}},
        {"/kestrelon/color", "iii", {"255", "0", "0"}, {"Set color cmd: 255,0,0,-1,-1,-1"}, {"255,0,0,-1,-1,-1"}},
        {"/kestrelon/color", "iiiiii", {"999", "-7", "3", "4", "5", "2147483647"},
         {"Set color cmd: 255,-1,3,4,5,255"}, {"255,-1,3,4,5,255"}},
        {"/kestrelon/dynab", "i", {"2"}, {"Set dynamic AB cmd: mB*B"}, {"mB*B"}},
        {"/kestrelon/dynab", "i", {"7"}, {"Set dynamic AB cmd: mM*M"}, {"mM*M"}},
        {"/kestrelon/dynpos", "i", {"0"}, {"Set dynamic pos cmd: S0"}, {"S0"}},
        {"/kestrelon/dynspeed", "i", {"150"}, {"Set dynamic speed cmd: s99"}, {"s99"}},
        {"/kestrelon/ping", "", {}, {"Ping"}, {"ping"}},
        {"/kestrelon/blackout", "", {}, {"Blackout"}, {"blackout"}},
        {"/kestrelon/standby", "", {}, {"Standby"}, {"standby"}},
        {"/kestrelon/newpair", "", {}, {"New pairing"}, {"pair new"}},
        {"/kestrelon/addtogroup", "", {}, {"Pairing - add to group"}, {"pair add"}},
        {"/kestrelon/stoppair", "", {}, {"Pairing - stop"}, {"pair stop"}},
        {"/kestrelon/direct", "s", {"ginfo 0"}, {}, {"ginfo 0"}},
        {"/kestrelon/direct", "i", {"5"}, {"Error argument type: Using INTEGER_32 instead of STRING"}, {}},
        // One line of printable ASCII only: anything else could carry further commands.
        {"/kestrelon/direct", "s", {"a\r\nb"}, {"Error: direct command refused: one line of printable ASCII expected"}, {}},
        {"/kestrelon/direct", "s", {"caf\xc3\xa9"}, {"Error: direct command refused: one line of printable ASCII expected"}, {}},
    };
    for (const Case& c : cases) {
        emitted.clear();
        // Some cases change the brightness, and the starts without one expect 6 in their line.
        brightnessLevel = 5;
        Lines got = exchange(c.address, c.types, c.values);
        // The log line is checked where the case spells it out.
        if (c.lines.empty() || c.lines.front().rfind(">>> ", 0) != 0)
            got.erase(got.begin());
        EXPECT_EQ(got, c.lines) << c.address << " " << c.types;
        EXPECT_EQ(emitted, c.emitted) << c.address << " " << c.types;
    }
    // Unlike emitted, runs is not cleared between cases, so it holds the four starts of the table
    // in order. Index 2 is the first start in seconds, with 1.5, 5 and 10.25 turned into
    // milliseconds.
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2], std::make_tuple(1500, 5000, 10250));
}

TEST_F(OscReceiverTest, stopPostsThePlaybackStopBeforeItsLine)
{
    start();
    EXPECT_EQ(exchange("/kestrelon/stop").back(), "Stop show");
    // The stop is posted as an action for later handling, not sent through a callback, so emitted
    // would not show it.
    EXPECT_EQ(pendingActions(), std::vector<int>{action::StopToShowStart});
}

TEST_F(OscReceiverTest, directRepliesBecomeLinesFromAnyThread)
{
    // Calls the queue from a second thread. The join before the list is read makes the lines
    // complete and visible here.
    std::thread serialLoop([] {
        // An empty reply stands for no answer and becomes one error line of kind 2; the next reply
        // adds a line for each of its two texts.
        onDirectCommandReply.call({});
        onDirectCommandReply.call({"INF>A:1", "CMD>OK"});
    });
    serialLoop.join();
    const auto all = osc->messageQueue->getLines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "Not responding ");
    EXPECT_EQ(all[0].kind, 2);
    EXPECT_EQ(all[2].text, "CMD>OK");
    EXPECT_EQ(all[2].kind, 0);

    // A reply after the receiver is gone reaches nobody.
    osc.reset();
    // The receiver had subscribed to this queue, so the call has to find that subscription gone or
    // inactive.
    onDirectCommandReply.call({"late"});
}

TEST_F(OscReceiverTest, onlyAllowedSendersAreHeardEachRefusalLoggedOnce)
{
    // Set before the receiver opens, so the list applies from the first datagram.
    osc->setAllowedSenders({"127.0.0.2"});
    start();
    osc::Message message("/kestrelon/ping");
    const auto buffer = message.getPacketBuffer();
    // A datagram carries the bare packet; the 4-byte length prefix is for streams.
    const std::vector<uint8_t> datagram(buffer->begin() + 4, buffer->end());
    test::LogCapture log;
    // Sent twice to show that a refusal is logged once per sender and not once per datagram. The
    // allowed sender comes last, so its ping tells that the two before it have been passed.
    test::sendDatagram(port(), datagram, "127.0.0.3");
    test::sendDatagram(port(), datagram, "127.0.0.3");
    test::sendDatagram(port(), datagram, "127.0.0.2");
    ASSERT_TRUE(pollUntil([&] { return !emitted.empty(); }));
    // One more poll gives a wrongly accepted datagram a chance to show up before the count is
    // checked.
    pollIo(io);
    EXPECT_EQ(emitted, Lines{"ping"}) << "only the allowed sender's";
    EXPECT_EQ(log.count("OSC packets from 127.0.0.3 are dropped"), 1);

    // The list applies to a running receiver at once; entries that are neither are named.
    EXPECT_EQ(osc->setAllowedSenders({"127.0.0.3/32", "not-an-address", "10.0.0.0/33"}),
              (Lines{"not-an-address", "10.0.0.0/33"}));
    test::sendDatagram(port(), datagram, "127.0.0.3");
    ASSERT_TRUE(pollUntil([&] { return emitted.size() == 2; }));
}

// A port another program holds: OSC stays off, and the console and the status line say that the
// port is in use (never "OSC On").
TEST_F(OscReceiverTest, aTakenPortLeavesOscOffAndSaysThePortIsInUse)
{
    // Binding to port 0 takes a free port and holds it, so the receiver's own bind to that port
    // has to fail.
    asio::ip::udp::socket holder(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    osc->port = holder.local_endpoint().port();
    const std::string port = std::to_string(osc->port);
    test::LogCapture log;
    // Empties the status messages left so far, so the list read below belongs to this toggle.
    takeStatusMessages();
    osc->toggleOsc();
    EXPECT_FALSE(oscStatus);
    EXPECT_FALSE(osc->receiver);
    EXPECT_EQ(lines(), (Lines{"Port " + port + " is in use: OSC could not start", "OSC off"}));
    EXPECT_TRUE(log.contains("Error binding: "));
    std::vector<std::string> said;
    for (const auto& m : takeStatusMessages())
        said.push_back(m.text);
    EXPECT_EQ(said, std::vector<std::string>{"OSC port " + port + " is in use"});

    // Releases the port, so the same toggle now succeeds with the port setting unchanged.
    holder.close();
    osc->toggleOsc();
    EXPECT_TRUE(oscStatus);
    osc->toggleOsc();
    EXPECT_FALSE(oscStatus);
    // Listening, the receiver takes its failure off the status line.
    const auto status = takeStatusMessages();
    // The withdrawal repeats the text of the failure it removes and comes ahead of "OSC On". The
    // last message is from switching off again.
    ASSERT_EQ(status.size(), 3u);
    EXPECT_TRUE(status[0].withdraw);
    EXPECT_EQ(status[0].text, "OSC port " + port + " is in use");
    EXPECT_EQ(status[1].text, "OSC On");
    EXPECT_EQ(status[2].text, "OSC Off");
    EXPECT_FALSE(status[1].withdraw || status[2].withdraw);
}

TEST_F(OscReceiverTest, aNewPortRestartsAReceiverThatIsOnAndIsOnlyStoredOtherwise)
{
    osc->port = test::freeUdpPort();
    // With OSC off there is nothing to restart, so no line appears and no receiver is created.
    osc->setPort();
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(osc->receiver);

    start();
    // Removes the line from start, leaving the list empty for the exact comparison after the port
    // change.
    osc->messageQueue->popFront();
    const int next = test::freeUdpPort();
    osc->port = next;
    // The running receiver is closed and opened again, which leaves an off line and then an on
    // line with the new port.
    osc->setPort();
    EXPECT_EQ(lines(), (Lines{"OSC off", "OSC on, port: " + std::to_string(next)}));
    EXPECT_EQ(exchange("/kestrelon/ping").back(), "Ping");

    // On twice: one receiver, two lines.
    osc->setOscOn();
    osc->setOscOn();
    EXPECT_EQ(exchange("/kestrelon/ping").back(), "Ping");
    const Lines all = lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "OSC on, port: " + std::to_string(next)), 3);
}

TEST_F(OscReceiverTest, aListeningErrorSwitchesOscOffButACloseDoesNot)
{
    start();
    // Closes the socket with a receive pending. Its cancelled completion arrives in the poll below
    // and must not be taken for a listening error, which would switch OSC off.
    osc->shutdown();
    pollIo(io);
    EXPECT_TRUE(oscStatus) << "the cancellation of a close changes nothing";
    EXPECT_EQ(lines().size(), 1u);

    osc->setOscOn();
    // A refused datagram from the receiver's own socket makes its next receive fail.
    const int fd = osc->receiver->getSocket()->native_handle();
    // Found free and not opened, so nothing answers on it and the system reports the datagram as
    // refused.
    const uint16_t closedPort = test::freeUdpPort();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(closedPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The receiving thread logs the error as soon as it comes.
    test::LogCapture log;
    // Connecting ties the UDP socket to that one peer, so the system hands the refusal back to
    // this socket as an error on its next receive.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(::send(fd, "x", 1, 0), 1);
    // The log line comes from the receiving thread, but the status changes while the test polls,
    // so the wait is on the status.
    ASSERT_TRUE(pollUntil([&] { return !oscStatus; }));
    EXPECT_FALSE(osc->receiver);
    EXPECT_EQ(lines().back(), "OSC off");
    EXPECT_TRUE(log.contains("Error Listening: ")) << log.text();
}

TEST_F(OscReceiverTest, aReceiverGoneWithDatagramsPendingTouchesNothing)
{
    start();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(test::oscSend(port(), "/kestrelon/start"), 0);
    // No poll has run since the sends, so none of the starts has been carried out. Work still
    // queued for the receiver then runs in the two polls and must start no show.
    osc.reset();
    pollIo(io);
    pollIo(io);
    EXPECT_TRUE(runs.empty());
}

// The socket is read while no frame runs: a burst far larger than the socket holds, then a stop,
// all sent before the first poll, leave the newest value of each setting and the stop.
TEST_F(OscReceiverTest, aBurstWhileNoFrameRunsLeavesTheNewestSettingsAndTheStop)
{
    start();
    // Builds a bare packet with one integer, or with none for an address that takes no arguments.
    const auto datagram = [](const std::string& address, int value, bool withValue = true) {
        osc::Message message(address);
        if (withValue)
            message.append(int32_t(value));
        const auto buffer = message.getPacketBuffer();
        return std::vector<uint8_t>(buffer->begin() + 4, buffer->end());
    };
    // Even rounds set the brightness and odd ones the position, with values from 1 to 100. The
    // last brightness is 99, clamped to 6 and sent as level 5; the last position is 100, sent as
    // S99.
    for (int i = 0; i < 6000; ++i)
        test::sendDatagram(port(), datagram(i % 2 ? "/kestrelon/dynpos" : "/kestrelon/brightness", i % 100 + 1));
    test::sendDatagram(port(), datagram("/kestrelon/stop", 0, false));
    test::sendDatagram(port(), datagram("/kestrelon/dynspeed", 7));
    // The speed is sent last, so its s6 at the end of emitted means that the whole burst has been
    // worked through.
    ASSERT_TRUE(pollUntil([&] { return !emitted.empty() && emitted.back() == "s6"; }))
        << testing::PrintToString(emitted) << testing::PrintToString(pendingActions()) << lines().size();
    // What the thread had not read yet at a poll comes in a later one, newest values last.
    ASSERT_GE(emitted.size(), 3u);
    EXPECT_EQ(Lines(emitted.end() - 3, emitted.end()), (Lines{"level 5", "S99", "s6"}));
    // 6000 settings were sent. Staying under 1000 shows that older values were replaced by newer
    // ones before the polls ran them.
    EXPECT_LT(emitted.size(), 1000u);
    // Exactly one stop is posted. It must survive the replacing that thins out the settings around
    // it.
    EXPECT_EQ(pendingActions(), std::vector<int>{action::StopToShowStart});
    const Lines all = lines();
    // Searched for rather than compared by position, because the number of lines around it depends
    // on how the polls divided the burst.
    EXPECT_NE(std::find(all.begin(), all.end(), "Stop show"), all.end());
}

TEST_F(OscReceiverTest, theStatusListKeepsItsNewestLines)
{
    // Calls the setter directly, so no socket is needed. Each call leaves one line.
    for (int i = 0; i < 250; ++i)
        osc->setDynamicPos(i);
    const Lines all = lines();
    ASSERT_EQ(all.size(), OscReceiver::maxStatusLines);
    EXPECT_EQ(all.back(), "Set dynamic pos cmd: S99");
    // Positions are sent one lower and capped at 99, so S49 belongs to i = 50. The 50 oldest of
    // the 250 lines have been dropped and 200 remain.
    EXPECT_EQ(all.front(), "Set dynamic pos cmd: S49");
}

} // namespace
} // namespace ks
