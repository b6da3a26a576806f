/*
 * Opens ports to simulated peers while recording is on and reads back the log files they leave. A
 * recorded port writes its traffic as time-stamped blocks to a file under serialSniffer and adds a
 * closing line when it is destroyed. The recording switch belongs to the class and not to a port,
 * so the fixture turns it on before each test and off afterwards.
 */
#include "comm/AbstractSerial.h"
#include "comm/SerialSniffer.h"
#include "sim/PtyPeer.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using ks::AbstractSerial;
using ks::SerialSniffer;
using ks::sim::PtyPeer;

namespace {

struct Sniffing : ::testing::Test {
    ks::test::TempDataDir data;
    std::filesystem::path folder = data.appData() / "serialSniffer";

    void SetUp() override { SerialSniffer::setRecording(true, data.appData()); }
    void TearDown() override { SerialSniffer::setRecording(false, {}); }

    std::vector<std::filesystem::path> files() const
    {
        std::vector<std::filesystem::path> out;
        // While nothing has been recorded the folder may be missing, and iterating a missing
        // directory throws.
        if (std::filesystem::is_directory(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                out.push_back(e.path());
        return out;
    }
};

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST_F(Sniffing, recordsBlocksOfSentAndReceivedBytes)
{
    PtyPeer peer;
    peer.reply("v", "ZPOI\r\n");
    {
        // The inner scope destroys the port before the file is read, so that the closing line is
        // in it.
        auto port = AbstractSerial::makePort(peer.path());
        ASSERT_TRUE(port);
        port->write("v\n");
        ASSERT_TRUE(peer.waitForReceived("v\n", 1s));
        // Waits up to 200 times 5 ms, one second, until all 6 bytes of the reply are there for
        // readLine.
        for (int i = 0; i < 200 && port->available() < 6; ++i)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(port->readLine(), "ZPOI\r\n");
        port->macWrite("unrecorded", 0);
        // An empty read after a write still opens a read block.
        port->write("p\n");
        EXPECT_EQ(port->read(), "");
    }
    auto found = files();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(std::regex_match(found[0].filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}\.log)")));
    const std::string text = readAll(found[0]);
    const std::string stamp = R"(\d{2}:\d{2}:\d{2}\.\d{3})";
    // The whole text has to match, so a block for the macWrite above would fail the test.
    std::regex layout("create sniffer\n"
                      "\n>>> " + stamp + " write>>>\nv\n"
                      "\n<<< " + stamp + " <<<read\nZPOI\r\n"
                      "\n>>> " + stamp + " write>>>\np\n"
                      "\n<<< " + stamp + " <<<read\n"
                      "close sniffer\n");
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
}

TEST_F(Sniffing, onlyTheFirstPortOfASecondGetsAFile)
{
    PtyPeer a, b;
    // File names are exact to the second. Equal clock readings before and after prove that both
    // ports were opened within the same second; otherwise two files would be right.
    std::time_t before = std::time(nullptr);
    auto first = AbstractSerial::makePort(a.path());
    auto second = AbstractSerial::makePort(b.path());
    std::time_t after = std::time(nullptr);
    ASSERT_TRUE(first && second);
    if (before != after)
        GTEST_SKIP() << "the two ports were set up in different seconds";
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(Sniffing, switchedOffRecordsNothing)
{
    SerialSniffer::setRecording(false, data.appData());
    PtyPeer peer;
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    port->write("v\n");
    port.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}
