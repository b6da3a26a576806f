// Devices as the running application meets them through its port listing: a pixel prop and a
// remote plugged in are asked what they are and counted by the status bar's device indicator;
// unplugged, the indicator says none again; plugged in again under the same port names, both
// count again.
#include "fw/Serial.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// The device indicator's line in the status bar of the 1280 x 800 window, with its icons.
const fw::Area kIndicator(600, 776, 900, 800);
// Within it, the count of "Connected devices: N" (the text ends at the USB icon and its digits are
// all as wide): where a count of one and a count of two differ, whatever the text's colour.
const fw::Area kCountDigit(226, 4, 242, 21);

// Where the digit's strokes are.
std::vector<bool> countStrokes(const fw::Surface& indicator)
{
    const fw::ColorA8u background = indicator.getPixel({kCountDigit.x1, kCountDigit.y1});
    std::vector<bool> strokes;
    for (int y = kCountDigit.y1; y < kCountDigit.y2; ++y)
        for (int x = kCountDigit.x1; x < kCountDigit.x2; ++x) {
            const fw::ColorA8u c = indicator.getPixel({x, y});
            strokes.push_back(std::abs(c.r - background.r) + std::abs(c.g - background.g) +
                                  std::abs(c.b - background.b) > 60);
        }
    return strokes;
}

TEST(DevicesWindow, aPixelPropAndARemoteCountAsTheyArePluggedInOutAndInAgain)
{
    sim::ZpoiSim prop;
    // Serial numbers may hold blanks.
    prop.setUsbSerial("ZP 0042");
    sim::RemoteSim remote;
    remote.setState({});
    remote.useFixedLink();
    WindowSession app;
    ASSERT_TRUE(app.start());
    const fw::Surface none =
        app.waitForPicture(kIndicator, [](const fw::Surface& now) { return !WindowSession::isPlain(now); });
    ASSERT_FALSE(none.empty()) << "no device indicator";

    prop.plugIn();
    ASSERT_TRUE(app.waitForLog("SNR=ZP 0042 simulated device$"));
    ASSERT_TRUE(prop.peer().waitForReceived("v", 60s));
    // A prop counts as soon as it has told what it is: the first change is the count of one.
    const fw::Surface one = app.waitForPicture(kIndicator, [&](const fw::Surface& now) { return !(now == none); });
    ASSERT_FALSE(one.empty()) << "the prop is not counted";

    // A classic remote shows its warning at once and counts once it has answered.
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("minfo") > 0; }));
    const fw::Surface two = app.waitForPicture(
        kIndicator, [&](const fw::Surface& now) { return countStrokes(now) != countStrokes(one); });
    ASSERT_FALSE(two.empty()) << "the remote is not counted";
    app.screenshot("two-devices");

    // The prop leaves the listing and the remote's cable is pulled.
    const size_t unplugged = app.logMark();
    fw::serial::testing::removePort(prop.path());
    remote.unplug();
    EXPECT_FALSE(app.waitForPicture(kIndicator, [&](const fw::Surface& now) { return now == none; }).empty())
        << "still counted after the unplug";
    EXPECT_TRUE(app.waitForLog("erase: " + prop.path() + "$", unplugged));

    // Both come back under their port names.
    prop.peer().clearReceived();
    const int asked = remote.countCommands("minfo");
    prop.plugIn();
    remote.plugInAgain();
    ASSERT_TRUE(prop.peer().waitForReceived("v", 60s));
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("minfo") > asked; }));
    EXPECT_FALSE(app.waitForPicture(kIndicator, [&](const fw::Surface& now) { return now == two; }).empty())
        << "not both counted again";

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
