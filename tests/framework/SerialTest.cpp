/*
 * Drives a serial port object against a simulated peer in the same process, whose path the port
 * opens like that of a device. Bytes go both ways: the peer records what the port wrote, and what
 * the peer sends is read back through the port. Because the two sides run independently, the tests
 * wait for a byte count before they compare contents. Listing, failed opens, time-outs, line
 * reading, a stalled peer and a vanished one are covered too.
 */
#include "fw/Serial.h"
#include "sim/PtyPeer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
namespace serial = ks::fw::serial;
using ks::sim::PtyPeer;

namespace {

// Appending one at a time keeps the zero byte, which a string built from a C literal would lose.
// Control characters such as CR, LF and Ctrl-C are included, so a terminal setting that translates
// or swallows them shows up as a difference.
std::string allBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(char(i));
    return s;
}

// Needed before reads with a zero time-out: such a read takes only what has already arrived, and
// bytes from the peer arrive in their own time.
bool waitAvailable(serial::Serial& port, size_t count)
{
    return ks::test::waitFor([&] { return port.available() >= count; });
}

// With the machine's own ports hidden, the tests can check exact counts and start from an empty
// list.
struct SerialListing : ::testing::Test {
    void SetUp() override { serial::testing::hideSystemPorts(true); }
};

} // namespace

TEST_F(SerialListing, listsTestPortsUnderLowerCaseUsbIds)
{
    // The ids are printed as four lower-case hex digits, so 0x04D8 becomes 04d8, while the serial
    // number keeps its case.
    EXPECT_EQ(serial::usbHardwareId(0x04D8, 0x00DF, "AB12"), "USB VID:PID=04d8:00df SNR=AB12");
    EXPECT_TRUE(serial::listPorts().empty());
    {
        PtyPeer remote;
        remote.listAs(0x04D8, 0x00DF, "r1");
        PtyPeer prop;
        prop.listAs(0x1669, 0x1026);
        auto ports = serial::listPorts();
        ASSERT_EQ(ports.size(), 2u);
        EXPECT_EQ(ports[0].port, remote.path());
        EXPECT_EQ(ports[0].hardwareId, "USB VID:PID=04d8:00df SNR=r1");
        EXPECT_TRUE(ports[0].usb);
        EXPECT_EQ(ports[0].vendorId, 0x04D8);
        EXPECT_EQ(ports[0].productId, 0x00DF);
        EXPECT_EQ(ports[0].serialNumber, "r1");
        EXPECT_EQ(ports[1].hardwareId, "USB VID:PID=1669:1026 SNR=");
        EXPECT_EQ(ports[1].serialNumber, "");
        // The serial number is kept whole, whatever it holds.
        PtyPeer odd;
        // This serial number contains another device's id. Code that searched the whole hardware
        // id text for a match could take this port for 04d8:00df; the vendor and product must
        // still come out as 1669:1026.
        odd.listAs(0x1669, 0x1026, "AB 12 USB VID:PID=04d8:00df");
        ports = serial::listPorts();
        ASSERT_EQ(ports.size(), 3u);
        EXPECT_EQ(ports[2].serialNumber, "AB 12 USB VID:PID=04d8:00df");
        EXPECT_EQ(ports[2].vendorId, 0x1669);
        EXPECT_EQ(ports[2].productId, 0x1026);
        odd.vanish();
        prop.vanish();
        ports = serial::listPorts();
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].port, remote.path());
    }
    // Leaving the scope destroyed the remaining peer, which must take its entry off the list as
    // well.
    EXPECT_TRUE(serial::listPorts().empty());
}

TEST(Serial, openFailuresAreStandardExceptions)
{
    serial::Serial port;
    // No port name has been set yet, which fails differently from a name that does not exist.
    EXPECT_THROW(port.open(), serial::SerialException);
    port.setPort("/dev/ks-no-such-port");
    EXPECT_THROW(port.open(), std::exception);
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(port.setBaudrate(12345), serial::SerialException);
    EXPECT_THROW(port.available(), serial::PortNotOpenedException);
    EXPECT_THROW(port.write("x"), serial::PortNotOpenedException);
    // Closing a port that was never opened must do nothing, not throw.
    port.close();
    // A regular file can be opened but is no terminal, so the constructor has to refuse it.
    EXPECT_THROW(serial::Serial("/etc/hostname"), serial::SerialException);
}

TEST(Serial, carriesEveryByteValueBothWays)
{
    PtyPeer peer;
    std::string echoed;
    peer.onBytes([](const std::string& bytes) { return bytes; });
    serial::Serial port(peer.path(), 115200);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.getBaudrate(), 115200u);

    // 512 bytes, each value twice.
    const std::string data = allBytes() + allBytes();
    EXPECT_EQ(port.write(data), data.size());
    ASSERT_TRUE(peer.waitForReceivedCount(data.size(), 60s));
    EXPECT_EQ(peer.received(), data);

    ASSERT_TRUE(waitAvailable(port, data.size()));
    // The echo is exactly as long as what was sent: an added or dropped byte, such as LF turned
    // into CR LF, would change this count.
    EXPECT_EQ(port.available(), data.size());
    std::string back = port.read(data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(port.available(), 0u);
}

TEST(Serial, readsReturnAtOnceWithZeroTimeoutsAndWaitOtherwise)
{
    PtyPeer peer;
    serial::Serial port(peer.path(), 115200);
    // The only bytes come a minute from now: a read that waited for them instead of ending by its
    // own timeout would return them.
    peer.send("late", 60s);
    EXPECT_EQ(port.read(10), "");

    port.setTimeout(serial::Timeout::simple(150));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(10), "");
    // The bound lies 10 ms under the time-out to allow for timer rounding. There is no upper
    // bound, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);

    // Bytes that arrive while a read waits are taken; the read ends once it has them.
    PtyPeer other;
    // The time-out of a minute is far longer than the 30 ms delay, so the read is meant to end by
    // its byte count.
    serial::Serial waiting(other.path(), 115200, serial::Timeout::simple(60000));
    std::thread later([&] {
        std::this_thread::sleep_for(30ms);
        other.send("abc");
    });
    EXPECT_EQ(waiting.read(3), "abc");
    later.join();
}

TEST(Serial, readLineStopsAtTheLineEndAndLeavesTheRest)
{
    PtyPeer peer;
    serial::Serial port(peer.path(), 115200);
    peer.send("one\r\ntwo\nthree");
    // 5 bytes for the first line, 4 for the second and 5 for the unfinished third make 14.
    ASSERT_TRUE(waitAvailable(port, 14));
    EXPECT_EQ(port.readLine(), "one\r\n");
    // With CR LF as the line end, the lone LF after "two" does not stop the read. It ends because
    // no more bytes are there, well under the limit of 100.
    EXPECT_EQ(port.readLine(100, "\r\n"), "two\nthree");
    peer.send("abcdef\n");
    ASSERT_TRUE(waitAvailable(port, 7));
    // The limit of 4 ends the read before the line end does, leaving "ef" and the LF: 3 bytes.
    EXPECT_EQ(port.readLine(4), "abcd");
    EXPECT_EQ(port.available(), 3u);
    port.flushInput();
    EXPECT_EQ(port.available(), 0u);
}

TEST(Serial, writeTakesWhatTheLineAcceptsWhenThePeerStalls)
{
    PtyPeer peer;
    peer.stall(true);
    serial::Serial port(peer.path(), 115200);
    const std::string block(4096, 'x');
    size_t total = 0;
    bool partial = false;
    // The stalled peer takes nothing, so the buffers between the two fill up until a write accepts
    // 0 bytes. The count of rounds only keeps the loop finite.
    for (int i = 0; i < 1000; ++i) {
        size_t n = port.write(block);
        partial |= n < block.size();
        total += n;
        if (n == 0)
            break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(partial);

    // With a write time-out the call waits for room, then gives up with what went out.
    port.setTimeout(serial::Timeout::simple(100));
    auto start = std::chrono::steady_clock::now();
    size_t n = port.write(block);
    EXPECT_LT(n, block.size());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    total += n;

    peer.stall(false);
    // The total adds up what each write reported. The peer must end up with exactly that many
    // bytes, so a partial write may neither overstate nor understate what went out.
    ASSERT_TRUE(peer.waitForReceivedCount(total, 60s));
    EXPECT_EQ(peer.received().size(), total);
    EXPECT_EQ(port.write(block), block.size());
    port.flush();
}

TEST(Serial, aVanishedPeerMakesEveryOperationFail)
{
    PtyPeer peer;
    serial::Serial port(peer.path(), 115200);
    peer.vanish();
    EXPECT_THROW(port.write("v\n"), serial::IOException);
    EXPECT_THROW(port.read(1), serial::IOException);
    // A failed operation does not close the port: it stays open until the caller closes it.
    EXPECT_TRUE(port.isOpen());
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(serial::Serial(peer.path()), serial::IOException);
}
