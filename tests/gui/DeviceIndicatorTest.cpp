// The status-bar and upload-page device indicator over a device list that discovers simulated
// pixel props.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/CursorState.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "draw/DrawFixture.h"
#include "draw/UiTextures.h"
#include "gui/DeviceIndicator.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/PortSandbox.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

using sim::ZpoiSim;

// Plugs in simulated props, lets a device list discover them, and checks what an indicator built
// on that list shows: text, icon, colours, tooltip and warning. The order matters: props are
// plugged in first, discover() then makes the list, and makeIndicator() hands that list on. The
// indicator takes in changes to the devices or the firmware limits at its next update(). Clicks
// and tooltips are seen through the shared pendingActions() and tooltipRequest, which are cleared
// around each test.
const ColorA iconNone(0.3f, 0.3f, 0.3f, 1);
const ColorA iconConnected(0, 0.5f, 1, 1);
const ColorA iconWarning(1, 0.7f, 0, 1);
// The six colours all differ, so a getter's answer tells both the state and whether the icon's or
// the text's colour was used.
const ColorA textNone(0.4f, 0.4f, 0.4f, 1);
const ColorA textConnected(0.8f, 0.8f, 0.8f, 1);
const ColorA textWarning(1, 0.6f, 0, 1);

class DeviceIndicatorTest : public test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function; without this check the
        // textures would be loaded on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        UiTextures::load();
        pendingActions().clear();
        tooltipRequest = TooltipRequest();
    }
    void TearDown() override
    {
        pendingActions().clear();
        tooltipRequest = TooltipRequest();
        // Lets go of the list while the base fixture is still up.
        list.reset();
        DrawFixture::TearDown();
    }

    // Discovers the `count` plugged-in simulators, running passes until each has told what it
    // holds; the test drives everything else.
    void discover(size_t count)
    {
        DeviceList::Options options;
        // No polling in the background: the list moves on only by the passes the test runs, and
        // its clock stands at 10.0.
        options.startPolling = false;
        options.clock = [] { return 10.0; };
        options.probeReplyWaitMs = test::probeReplyWaitMs;
        list = std::make_shared<DeviceList>(std::move(options));
        // A failure here returns from discover() only; the calling test goes on.
        ASSERT_TRUE(test::passUntil(*list, [&] { return test::propsRead(*list, count); }));
    }

    std::unique_ptr<DeviceIndicator> makeIndicator(bool uploadMode)
    {
        DeviceIndicator::Format format;
        format.hAlign = 1;
        format.iconColorNone = iconNone;
        format.iconColorConnected = iconConnected;
        format.iconColorWarning = iconWarning;
        format.textColorNone = textNone;
        format.textColorConnected = textConnected;
        format.textColorWarning = textWarning;
        format.uploadMode = uploadMode;
        // Aligned to the right, the offset of 5 counts from the right edge of the parent: 600 - 5
        // = 595.
        return std::make_unique<DeviceIndicator>(parent, clip, vec2(5, 2), list, format);
    }

    // Quads one draw queues.
    static int quadsOf(DeviceIndicator& indicator)
    {
        // Drops whatever was queued before, so that only this draw is counted; the second flush
        // leaves nothing for the next count.
        Draw::flush();
        indicator.draw();
        const int quads = Draw::getQueuedQuads();
        Draw::flush();
        return quads;
    }

    // Moves the mouse in, runs an update, then presses. Both events must stay unhandled, even
    // where the press posts an action.
    static void hoverAndPress(DeviceIndicator& indicator)
    {
        const ivec2 inside(static_cast<int>(indicator.rect.x1) + 3, static_cast<int>(indicator.rect.y1) + 3);
        fw::MouseEvent move(inside, fw::MouseEvent::None, 0);
        indicator.mouseMove(move);
        EXPECT_FALSE(move.isHandled());
        indicator.update();
        fw::MouseEvent press(inside, fw::MouseEvent::Left, fw::mods::LeftDown);
        indicator.mouseDown(press);
        EXPECT_FALSE(press.isHandled());
    }

    // Declared before the list, so it is made first and destroyed after it.
    test::PortSandbox ports;
    std::shared_ptr<DeviceList> list;
    Rectf parent{0, 0, 600, 24};
    Rectf clip{0, 0, 600, 24};
};

TEST_F(DeviceIndicatorTest, withoutDevicesItOffersTheDeviceList)
{
    discover(0);
    auto indicator = makeIndicator(false);
    indicator->update();
    EXPECT_EQ(indicator->getText(), "No device connected");
    EXPECT_EQ(indicator->getTooltip(), "Open device list");
    EXPECT_EQ(indicator->getIcon(), UiTextures::handleUsb);
    EXPECT_EQ(indicator->getIconColor(), iconNone);
    EXPECT_EQ(indicator->getTextColor(), textNone);
    EXPECT_FALSE(indicator->isWarningShown());

    // Text, a gap of 7, then the icon, which ends at the right edge.
    const float textWidth = Draw::textWidth("No device connected", 13.0f).x;
    EXPECT_FLOAT_EQ(indicator->rect.x2, 595.0f);
    EXPECT_FLOAT_EQ(indicator->getIconRect().x1, indicator->rect.x1 + textWidth + 7.0f);
    EXPECT_NEAR(indicator->getIconRect().x2, indicator->rect.x2, 0.5f);

    hoverAndPress(*indicator);
    EXPECT_EQ(pendingActions(), std::vector<int>{action::OpenService});
    EXPECT_EQ(tooltipRequest.text, "Open device list");
    // Hovered: icon and text halfway to opaque white.
    const ColorA light = (textNone + ColorA(1, 1, 1, 1)) * 0.5f;
    // The text's grey of 0.4 gives (0.4 + 1) / 2 = 0.7. The icon takes the same value, not the
    // 0.65 its own 0.3 would give.
    EXPECT_EQ(indicator->getTextColor(), light);
    EXPECT_EQ(indicator->getIconColor(), light);
}

TEST_F(DeviceIndicatorTest, countsTheConnectedDevices)
{
    ZpoiSim a, b;
    a.plugIn();
    b.plugIn();
    discover(2);
    auto indicator = makeIndicator(false);
    indicator->update();
    EXPECT_EQ(indicator->getText(), "Connected devices: 2");
    EXPECT_EQ(indicator->getIcon(), UiTextures::handleUsb);
    EXPECT_EQ(indicator->getTextColor(), textConnected);
    // This call uses up the redraw mark, so the next one answers only for the update in between.
    EXPECT_TRUE(indicator->newRender());
    indicator->update();
    EXPECT_FALSE(indicator->newRender()) << "nothing changed, nothing to redraw";
}

TEST_F(DeviceIndicatorTest, aPixelPropBelowTheLibrarysFirmwareShowsTheWarning)
{
    ZpoiSim prop("ZPOI5A_160_v0.52_x");
    prop.plugIn();
    discover(1);
    auto indicator = makeIndicator(false);
    indicator->update();
    // Width and quads without the warning, measured while the firmware limits are still the
    // default ones; the checks below compare against them.
    const float plainWidth = indicator->rect.getWidth();
    const int plainQuads = quadsOf(*indicator);
    EXPECT_EQ(indicator->getTooltip(), "Open device list");

    // The prop reports 0.52, which is below 0.60, so the warning is due from the next update.
    list->firmwareConfig->zpoi5Firmware = {0.60f, 0.60f};
    // Clears the mark of the first update; the true below then comes from the warning appearing.
    indicator->newRender();
    indicator->update();
    EXPECT_TRUE(indicator->newRender());
    EXPECT_TRUE(indicator->isWarningShown());
    EXPECT_EQ(indicator->getText(), "Connected devices: 1");
    EXPECT_EQ(indicator->getTooltip(), "Firmware is out of date\nMy poi");
    EXPECT_EQ(indicator->getIconColor(), iconWarning);
    EXPECT_EQ(indicator->getTextColor(), textWarning);
    // The 27 is the width of the warning icon's rectangle, checked below; text and USB icon keep
    // their size.
    EXPECT_FLOAT_EQ(indicator->rect.getWidth(), plainWidth + 27.0f);
    EXPECT_EQ(quadsOf(*indicator), plainQuads + 1) << "the warning icon";
    // The warning icon sits at the left, one point higher than the text line.
    EXPECT_EQ(indicator->getWarningRect(), Rectf(0, 0, 27, 19).getOffset(vec2(indicator->rect.x1, indicator->rect.y1 - 1)));
}

TEST_F(DeviceIndicatorTest, uploadModeNamesTheChosenPropAndIgnoresTheMouse)
{
    ZpoiSim prop("ZPOI5A_160_v0.52_x");
    prop.plugIn();
    discover(1);
    // The same outdated prop as in the warning test, so that a missing warning comes from the
    // upload mode and not from the firmware.
    list->firmwareConfig->zpoi5Firmware = {0.60f, 0.60f};
    auto handles = list->getDeviceHandles();
    ASSERT_EQ(handles.size(), 1u);
    auto indicator = makeIndicator(true);
    indicator->update();
    EXPECT_EQ(indicator->getText(), "Connected devices: 1") << "no device chosen yet";
    EXPECT_EQ(indicator->getIconColor(), iconConnected);

    // The choice is made on the device's handle; the indicator is not told and finds it at its
    // next update.
    handles[0]->setUploadSelected(true);
    indicator->update();
    EXPECT_EQ(indicator->getText(), "My poi v0.52");
    EXPECT_EQ(indicator->getIcon(), UiTextures::handleUsb);
    EXPECT_EQ(indicator->getState(), 0);
    EXPECT_FALSE(indicator->isWarningShown()) << "no warning on the upload page";
    EXPECT_EQ(indicator->getTooltip(), "");

    hoverAndPress(*indicator);
    // The same gesture posts OpenService outside upload mode.
    EXPECT_TRUE(pendingActions().empty());
    EXPECT_FALSE(tooltipRequest.pending);
    EXPECT_EQ(indicator->getTextColor(), textConnected) << "no hover look";
}

} // namespace
} // namespace ks
