// Live control in the running application, driven by keys and the mouse: J and the Tools menu
// open the dialog, a colour picked in its panel reaches a simulated remote as its command, and
// the live settings are written as the dialog closes and come back at the next start.
#include "app/KsChoreon.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "fw/JsonTree.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "live/FavoriteSelector.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlVariables.h"
#include "model/TrackList.h"
#include "props/DeviceConfig.h"
#include "sim/RemoteSim.h"
#include "support/AppFixture.h"
#include "support/NearProp.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "support/ReadFile.h"
#include "support/RemoteLoopHold.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ColorEdit.h"
#include "ui/ColorWheel.h"
#include "ui/Menu.h"
#include "ui/ToolbarMenu.h"
#include "ui/ValueSelector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

class LiveControlRunTest : public AppFixture {
protected:
    // The panel's components used here, in the order the panel makes them.
    static constexpr size_t favoriteModes = 9;
    static constexpr size_t abMode = 12;
    static constexpr size_t brightness = 13;
    static constexpr size_t speed = 14;
    static constexpr size_t compact = 15;

    void startRunning()
    {
        start();
        runToRunning();
        // Keys go to the window under the mouse: the timeline, away from every field.
        sendMouseMove(600, 600);
        frame();
    }

    std::shared_ptr<LiveControlDialog> dialog() { return app->getGui().liveControlDialog; }

    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                return condition();
            },
            limit);
    }

    void clickAt(vec2 at)
    {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        sendMouseMove(x, y);
        sendMouseDown(x, y);
        sendMouseUp(x, y);
        frame();
        // Two presses within 0.3 s would make a double click.
        clock.advance(0.5);
        frame();
    }
    void clickCell(size_t component, size_t cell)
    {
        auto selector = std::dynamic_pointer_cast<ValueSelector>(dialog()->content->components.at(component));
        ASSERT_TRUE(selector);
        clickAt(selector->children.at(cell)->screenRect().getCenter());
    }

    // Opens the dialog with J; the mouse rests on the timeline.
    void openWithKey()
    {
        sendMouseMove(600, 600);
        sendKeyPress(SDLK_j);
        ASSERT_TRUE(framesUntil([&] { return dialog()->isOpen(); }));
    }
    void closeWithEscape()
    {
        sendKeyPress(SDLK_ESCAPE);
        ASSERT_TRUE(framesUntil([&] { return !dialog()->isOpen(); }));
    }

    fw::JsonTree settingsFile() const { return fw::JsonTree::load(data.appData() / "setting.json"); }

    // The one remote, once it answers and has nothing left to send.
    std::shared_ptr<RemoteDevice> readyRemote()
    {
        std::shared_ptr<RemoteDevice> device;
        const bool ready = framesUntil([&] {
            const auto remotes = dialog()->content->devices->getRemoteDevices();
            device = remotes.size() == 1 && remotes.front()->isInitialized() && remotes.front()->isIdle()
                         ? remotes.front()
                         : nullptr;
            return device != nullptr;
        });
        return ready ? device : nullptr;
    }
    // A hue on the colour wheel's ring, `turns` of the way round.
    void pickHue(float turns)
    {
        const auto& wheel = *dialog()->content->colorEdit->wheel;
        const float radius = (wheel.innerRadius + wheel.outerRadius) / 2.0f;
        const float angle = 2.0f * 3.14159265f * turns;
        clickAt(wheel.center + radius * vec2(std::cos(angle), std::sin(angle)));
    }
    // Starts the application with `remote` already plugged in, opens the dialog and picks a hue a
    // third of the way round: the remote once its live player runs it (on the prop `target`, or on
    // the group when empty) and nothing is left to send, with its commands so far cleared. Null
    // when that never came.
    std::shared_ptr<RemoteDevice> remotePlayingAHue(sim::RemoteSim& remote, const std::string& target = {})
    {
        startRunning();
        const auto device = readyRemote();
        if (!device)
            return nullptr;
        openWithKey();
        if (HasFatalFailure())
            return nullptr;
        pickHue(1.0f / 3.0f);
        if (!framesUntil([&] {
                return device->isIdle() &&
                       (target.empty() ? remote.livePlayerRunning() : remote.livePlayerRunning(target));
            })) {
            ADD_FAILURE() << testing::PrintToString(remote.commands());
            return nullptr;
        }
        remote.clearCommands();
        return device;
    }
    void clickButton(const std::string& text)
    {
        for (const auto& c : dialog()->content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == text) {
                clickAt(b->rect.getCenter());
                return;
            }
        FAIL() << "no button " << text;
    }
    // Once the remote has had all: of the live player's lines it got only the standby's, and the
    // player stays stopped.
    void expectTheStandbyAlone(const sim::RemoteSim& remote, RemoteDevice& device)
    {
        ASSERT_TRUE(framesUntil([&] { return device.isIdle() && remote.countCommands("gmute 0") == 1; }))
            << testing::PrintToString(remote.commands());
        EXPECT_EQ(liveLines(remote), (std::vector<std::string>{"lstop 0", "gmute 0"}))
            << testing::PrintToString(remote.commands());
        EXPECT_FALSE(remote.livePlayerRunning());
    }
    // The lines of the live player and the pings the remote got, in order.
    static std::vector<std::string> liveLines(const sim::RemoteSim& remote)
    {
        std::vector<std::string> lines;
        for (const auto& command : remote.commands())
            for (const char* verb : {"lprog", "leach", "lrand", "lstop", "gmute", "gping"})
                if (command.starts_with(std::string(verb) + " "))
                    lines.push_back(command);
        return lines;
    }
};

TEST_F(LiveControlRunTest, jAndTheToolsMenuOpenTheDialog)
{
    startRunning();
    ASSERT_TRUE(dialog());
    EXPECT_FALSE(dialog()->isOpen());
    openWithKey();
    closeWithEscape();

    // Tools, then its row "Live Control", with the mouse.
    const auto toolsRow = rowLabelled(app->getGui().mainMenu->bar, "Tools");
    ASSERT_TRUE(toolsRow);
    clickAt(toolsRow->rect.getCenter());
    const auto row = rowLabelled(toolsRow->getSubmenu(), "Live Control");
    ASSERT_TRUE(row);
    ASSERT_TRUE(framesUntil([&] { return Menu::getOpenMenu() != nullptr; }));
    clickAt(row->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return dialog()->isOpen(); }));
    EXPECT_EQ(dialog()->rect.getSize(), vec2(1000, 650));
}

TEST_F(LiveControlRunTest, aColourPickedInThePanelReachesTheRemote)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    startRunning();
    std::shared_ptr<DeviceList> devices;
    ASSERT_TRUE(framesUntil([&] {
        devices = dialog()->content->devices;
        const auto remotes = devices->getRemoteDevices();
        return remotes.size() == 1 && remotes.front()->isInitialized() && remotes.front()->isIdle();
    }));
    openWithKey();

    // A hue on the colour wheel's ring, a third of the way round.
    const auto& wheel = *dialog()->content->colorEdit->wheel;
    const float radius = (wheel.innerRadius + wheel.outerRadius) / 2.0f;
    const float angle = 2.0f * 3.14159265f / 3.0f;
    clickAt(wheel.center + radius * vec2(std::cos(angle), std::sin(angle)));
    auto variables = app->getLiveControlVariables();
    const std::string line = "lprog 0," + variables->buildProgramCommand();
    EXPECT_NE(variables->getCurrentSegment()->color, Color(0, 0, 1));
    ASSERT_TRUE(framesUntil([&] { return remote.countCommands(line) > 0; })) << testing::PrintToString(remote.commands());
    EXPECT_EQ(startingWith(remote.commands(), "lprog").back(), line);
}

// The brightness chosen in the panel while the remote is slow to answer, then the timeline's
// Stop: the stop does not wait for it, and the brightness the panel shows reaches the remote
// after the stop.
TEST_F(LiveControlRunTest, aBrightnessChosenBeforeTheTimelinesStopStillReachesTheRemote)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    startRunning();
    const auto device = readyRemote();
    ASSERT_TRUE(device);
    app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
    showEndTime = 600000;
    // R plays with the devices.
    sendKeyPress(SDLK_r);
    ASSERT_TRUE(framesUntil([&] { return isDeviceSync && device->isIdle() && remote.countCommands("splay 0,0,o0,b5") == 1; }))
        << testing::PrintToString(remote.commands());
    remote.clearCommands();

    RemoteLoopHold hold(remote, *device);
    ASSERT_TRUE(hold.waitHolding());
    openWithKey();
    clickCell(brightness, 2); // "40"
    ASSERT_EQ(app->getLiveControlVariables()->brightness, 2);
    ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= 1; }));
    closeWithEscape();
    // S stops the timeline, and the devices with it.
    sendKeyPress(SDLK_s);
    ASSERT_TRUE(framesUntil([&] { return !isPlaying && device->cmdQueue->size() >= 2; }));
    hold.release();
    ASSERT_TRUE(framesUntil([&] { return device->isIdle() && remote.countCommands("lprog 0,b2") == 1; }))
        << testing::PrintToString(remote.commands());
    std::vector<std::string> live;
    for (const auto& command : remote.commands())
        if (command.starts_with("sstop") || command.starts_with("splay") || command.starts_with("lprog"))
            live.push_back(command);
    EXPECT_EQ(live, (std::vector<std::string>{"sstop 0", "lprog 0,b2"})) << testing::PrintToString(remote.commands());
}

// The brightness chosen in the panel while the remote is slow to answer, then STANDBY: the
// brightness is a line of the live player, which runs on it, so it must not follow the stop. The
// props stay stopped.
TEST_F(LiveControlRunTest, aBrightnessChosenJustBeforeStandbyLeavesThePropsStopped)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    const auto device = remotePlayingAHue(remote);
    ASSERT_TRUE(device);

    RemoteLoopHold hold(remote, *device);
    ASSERT_TRUE(hold.waitHolding());
    clickCell(brightness, 2); // "40"
    ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= 1; }));
    clickButton("STANDBY");
    ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= 2; }));
    hold.release();
    ASSERT_NO_FATAL_FAILURE(expectTheStandbyAlone(remote, *device));
    EXPECT_EQ(app->getLiveControlVariables()->brightness, 2) << "the panel keeps it for the next program";
}

// A hue picked on the wheel while the remote is slow to answer, then STANDBY clicked in the next
// frame, or in the same one when frames are slow: the colour, waiting in the remote's queue or not
// yet sent by the panel, does not follow the standby, so the props stay stopped; the panel keeps
// the colour, and the next pick runs the player again.
TEST_F(LiveControlRunTest, aColourPickedJustBeforeStandbyDoesNotRestartTheLivePlayer)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    const auto device = remotePlayingAHue(remote);
    ASSERT_TRUE(device);
    vec2 standby;
    for (const auto& c : dialog()->content->components)
        if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == "STANDBY")
            standby = b->rect.getCenter();
    ASSERT_NE(standby, vec2(0.0f));
    const auto press = [&](vec2 at) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        sendMouseMove(x, y);
        sendMouseDown(x, y);
        sendMouseUp(x, y);
        // Two presses within 0.3 s would make a double click.
        clock.advance(0.5);
    };
    const auto& wheel = *dialog()->content->colorEdit->wheel;
    const float radius = (wheel.innerRadius + wheel.outerRadius) / 2.0f;

    for (const bool sameFrame : {false, true}) {
        SCOPED_TRACE(sameFrame ? "the same frame" : "the next frame");
        {
            RemoteLoopHold hold(remote, *device);
            ASSERT_TRUE(hold.waitHolding());
            const Color before = app->getLiveControlVariables()->getCurrentSegment()->color;
            const float angle = 2.0f * 3.14159265f * (sameFrame ? 0.8f : 0.6f);
            press(wheel.center + radius * vec2(std::cos(angle), std::sin(angle)));
            if (!sameFrame) {
                ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= 1; }));
            }
            press(standby);
            ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= 2; }));
            hold.release();
            ASSERT_NO_FATAL_FAILURE(expectTheStandbyAlone(remote, *device));
            EXPECT_NE(app->getLiveControlVariables()->getCurrentSegment()->color, before) << "the panel keeps the pick";
        }
        pickHue(sameFrame ? 0.1f : 0.2f);
        ASSERT_TRUE(framesUntil([&] { return device->isIdle() && remote.livePlayerRunning(); }));
        remote.clearCommands();
    }
}

// A remote dated 20180813 stops a prop's live player before it pings it. A click on the prop in
// the service dialog, while the colour just picked still waits: the colour reaches the group, and
// only the pinged prop stops, right before its ping.
TEST_F(LiveControlRunTest, anOlderRemotesPingOfOnePropLeavesTheGroupsColourToGo)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    sim::RemoteSim::State state;
    state.date = "20180813120000";
    remote.setState(state);
    remote.addProp(radioProp("2a", "Near", {}));
    remote.plugIn();
    const auto device = remotePlayingAHue(remote, "0x2a");
    ASSERT_TRUE(device);

    RemoteLoopHold hold(remote, *device);
    ASSERT_TRUE(hold.waitHolding());
    pickHue(2.0f / 3.0f);
    const std::string colour = "lprog 0," + app->getLiveControlVariables()->buildProgramCommand();
    ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= 1; }));
    closeWithEscape();

    const auto service = app->getGui().serviceDialog;
    sendMouseMove(600, 600);
    frame();
    sendKeyPress(SDLK_d);
    std::shared_ptr<ServiceListLine> near;
    ASSERT_TRUE(framesUntil([&] {
        near = nullptr;
        for (const auto& line : service->listContent->lines())
            if (line->handle->getName() == "Near")
                near = line;
        return service->isOpen() && near;
    }));
    clickAt(vec2(near->rect.x1 + 200.0f, near->rect.y1 + 8.0f));
    hold.release();
    ASSERT_TRUE(framesUntil([&] { return device->isIdle() && remote.countCommands("gping 0x2a") == 1; }))
        << testing::PrintToString(remote.commands());
    EXPECT_EQ(liveLines(remote), (std::vector<std::string>{colour, "lstop 0x2a", "gping 0x2a"}))
        << testing::PrintToString(remote.commands());
    EXPECT_TRUE(remote.livePlayerRunning());
    EXPECT_FALSE(remote.livePlayerRunning("0x2a"));
}

TEST_F(LiveControlRunTest, liveSettingsSurviveARestart)
{
    startRunning();
    openWithKey();
    clickCell(brightness, 2);  // "40"
    clickCell(abMode, 2);      // "B"
    clickCell(speed, 4);       // "5", of part B
    clickCell(favoriteModes, 3);
    auto compactBox = std::dynamic_pointer_cast<CheckBox>(dialog()->content->components.at(compact));
    ASSERT_TRUE(compactBox);
    clickAt(compactBox->box.rect.getCenter());
    auto variables = app->getLiveControlVariables();
    ASSERT_EQ(variables->brightness, 2);
    ASSERT_EQ(variables->ABmode, 2);
    ASSERT_EQ(variables->segmentB->speed, 4);
    ASSERT_TRUE(variables->favoriteModes[3].used);
    ASSERT_TRUE(variables->compactView);

    // Written as the dialog closes, before the application ends.
    closeWithEscape();
    const fw::JsonTree written = settingsFile();
    ASSERT_TRUE(written.hasChild("liveControl"));
    EXPECT_EQ(written.getValueForKey<int>("liveControl.brightness"), 2);
    EXPECT_EQ(written.getValueForKey<int>("liveControl.currentAB.1.speed"), 4);
    const std::string text = readFileBytes(data.appData() / "setting.json");
    EXPECT_GT(text.find("\"liveControl\""), text.find("\"colorHistory\"")) << "after the colour stores";

    stop();
    start();
    runToRunning();
    variables = app->getLiveControlVariables();
    EXPECT_EQ(variables->brightness, 2);
    EXPECT_EQ(variables->ABmode, 2);
    EXPECT_EQ(variables->getCurrentSegment(), variables->segmentB);
    EXPECT_EQ(variables->segmentB->speed, 4);
    EXPECT_TRUE(variables->compactView);
    ASSERT_TRUE(variables->favoriteModes[3].used);
    EXPECT_EQ(variables->favoriteModes[3].segments.size(), 2u);
    // The panel starts from the loaded model.
    EXPECT_EQ(dialog()->content->lastColor, variables->segmentB->color);
}

} // namespace
} // namespace ks::test
