// A radio prop's firmware update cut short by the application's end: the prop stays in its boot
// loader with half an image, where its remote's group no longer shows it. At the next start, with
// the same remote, the batch window's radio props list it in boot mode, closing the window asks
// first and names it, and its row's update button finishes it.
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "core/SettingsValues.h"
#include "firmware/UnfinishedRadioProps.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/UpdateList.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "sim/RadioPropBootSim.h"
#include "sim/RemoteSim.h"
#include "support/AppCopyProcess.h"
#include "support/AppFixture.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "ui/ConfirmDialog.h"
#include "ui/ImgButton.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/SimpleText.h"
#include "ui/ToolbarMenu.h"
#include "ui/WindowSwitch.h"

#include <gtest/gtest.h>

#include "fw/Serial.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace ks::test {
namespace {

using sim::RadioPropBootSim;

class FirmwareRadioPropRestartRunTest : public AppFixture {
protected:
    FirmwareRadioPropRestartRunTest()
    {
        // A new-type remote as new as the library's, with one radio prop in its group that is
        // older than the library's.
        sim::RemoteSim::State state;
        state.hardware = "KSC-1";
        state.date = "20221024120000";
        remote.setState(state);
        remote.setMasterLine("GRP>R:m;DA:10");
        sim::RemoteSim::Prop prop;
        prop.address = "0x2a";
        prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
        prop.name = "Left staff";
        prop.productId = "K101";
        prop.infoLine = "INF>HW:RQ1-1.0.0;DT:20200101;UN:Left staff;PD:K101";
        remote.addProp(prop);
        RadioPropBootSim::BootProp boot;
        boot.uid = 0x2a;
        boot.mode = RadioPropBootSim::Mode::App;
        remote.radioProps().addProp(boot);
        sim::RemoteSim::Reply banner;
        banner.echo = "";
        banner.lines = {"HW:KSC-1"};
        banner.final = "";
        remote.script("v", banner);
        remote.watchCommands([this](const std::string& command) {
            if (command.rfind("ufwcmd 8,", 0) == 0)
                ++linesWritten;
            // Sent back to its application with a whole image, it answers in its remote's group
            // again.
            if (command == "ufwcmd 2,0x2a,0" && remote.radioProps().prop(0x2a)->testWord == "0x90")
                remote.editProp("0x2a", [](sim::RemoteSim::Prop& prop) {
                    prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
                    prop.outOfRange = false;
                });
        });
        remote.plugInNewType();
        // A hundred lines of 192 bytes: the write is under way for seconds.
        for (size_t i = 0; i < 100 * 192; ++i)
            image.push_back(static_cast<char>((i * 13 + 5) & 0xFF));
    }
    ~FirmwareRadioPropRestartRunTest() override { remote.watchCommands({}); }

    void startRunning()
    {
        start();
        runToRunning();
        moveTo(app->getGui().timelineRect.getCenter());
        std::ofstream(devices()->firmwareConfig->libraryDir / "rq1_slave-app-v1.bin", std::ios::binary) << image;
    }
    std::shared_ptr<DeviceList> devices() { return app->getUpdateFwManager()->deviceList; }
    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }
    // Frames with the clock moving as it does when running, so that the device list's passes come.
    bool runningFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            clock.advance(1.0 / 60.0);
            return done();
        });
    }
    // The batch window on its radio props.
    void openRadioProps()
    {
        dontShowUpFwIntro = true;
        const auto toolsRow = rowLabelled(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(toolsRow);
        click(toolsRow->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return Menu::getOpenMenu() != nullptr; }));
        const auto row = rowLabelled(toolsRow->getSubmenu(), "Firmware Update");
        ASSERT_TRUE(row);
        click(row->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
        std::shared_ptr<WindowSwitch> radio;
        for (const auto& c : batch().headerContent->components)
            if (auto s = std::dynamic_pointer_cast<WindowSwitch>(c); s && s->index == UpdateList::modeRadio)
                radio = s;
        ASSERT_TRUE(radio);
        click(radio->rect.getCenter());
        ASSERT_EQ(app->getUpdateFwManager()->updateList.mode, UpdateList::modeRadio);
    }
    // The prop's row once it shows `status`.
    std::shared_ptr<BatchUpdateLine> propRow(const std::string& status)
    {
        std::shared_ptr<BatchUpdateLine> found;
        EXPECT_TRUE(runningFramesUntil([&] {
            found = nullptr;
            for (const auto& c : batch().listContent->components)
                if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c);
                    row && row->device->getUid().value == 0x2a && !row->device->getUid().invalid &&
                    row->statusLabel->displayText == status)
                    found = row;
            return found != nullptr;
        })) << status << " | " << shownRows();
        return found;
    }
    // The rows as shown, for a failure's message.
    std::string shownRows()
    {
        std::string out;
        for (const auto& c : batch().listContent->components)
            if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c))
                out += row->device->getName() + ": " + row->currentLabel->displayText + ", " +
                       row->statusLabel->displayText + "; ";
        return out + (batch().isOpen() ? "open" : "closed");
    }
    std::shared_ptr<ConfirmDialog> openQuestion()
    {
        for (const auto& open : Dialog::openDialogs())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(open); confirm && confirm->isOpen())
                return confirm;
        return nullptr;
    }
    std::shared_ptr<RemoteDevice> remoteDevice()
    {
        const auto remotes = devices()->getRemoteDevices();
        return remotes.empty() ? nullptr : remotes.front();
    }
    // The remote and its prop are known, and the handshake's reads are over.
    void waitForProp()
    {
        ASSERT_TRUE(runningFramesUntil([&] {
            const auto r = remoteDevice();
            return r && r->getHexId() == "10" && r->slaveList->getSlaveByUid("0x2a") &&
                   r->slaveList->getSlaveByUid("0x2a")->getName() == "Left staff";
        }));
        int quietFrames = 0;
        ASSERT_TRUE(runningFramesUntil([&] {
            quietFrames = remoteDevice()->cmdQueue->size() == 0 ? quietFrames + 1 : 0;
            return quietFrames >= 30;
        }));
    }

    // Once the prop is known, its row's update button in the radio props' page: frames until the
    // write is under way.
    void startThePropsUpdate()
    {
        waitForProp();
        openRadioProps();
        const auto row = propRow("Out of date");
        ASSERT_TRUE(row);
        click(row->updateButton->rect.getCenter());
        ASSERT_TRUE(runningFramesUntil([&] { return linesWritten >= 2; }));
    }

    PortSandbox ports;
    sim::RemoteSim remote;
    std::atomic<int> linesWritten{0};
    std::string image;
};

TEST_F(FirmwareRadioPropRestartRunTest, aPropLeftHalfWrittenByAQuitIsListedAtTheNextStartAndItsRowFinishesIt)
{
    startRunning();
    ASSERT_NO_FATAL_FAILURE(startThePropsUpdate());

    // The application ends in the middle of the write.
    stop();
    forgetProcess();
    const auto left = remote.radioProps().prop(0x2a);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->mode, RadioPropBootSim::Mode::Boot);
    ASSERT_FALSE(left->appValid);
    ASSERT_NE(left->image, image);
    // In its boot loader the prop answers none of its application's commands: its remote's group
    // shows it, but not as active.
    remote.editProp("0x2a", [](sim::RemoteSim::Prop& prop) {
        prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---x";
        prop.outOfRange = true;
    });

    startRunning();
    ASSERT_TRUE(runningFramesUntil([&] {
        const auto r = remoteDevice();
        return r && r->getHexId() == "10";
    }));
    openRadioProps();
    auto row = propRow("Out of date");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->displayText, "Left staff");
    EXPECT_EQ(row->currentLabel->displayText, "boot mode");
    EXPECT_FALSE(row->updateButton->hidden);

    // Quitting now would leave it so: the close asks first and names it.
    sendWindowClose();
    std::shared_ptr<ConfirmDialog> question;
    ASSERT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_NE(question->text.find("Left in its boot loader: Left staff"), std::string::npos) << question->text;
    EXPECT_FALSE(app->isQuitRequested());
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(runningFramesUntil([&] { return openQuestion() == nullptr; }));

    click(row->updateButton->rect.getCenter());
    row = propRow("Done");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->displayText, "Left staff");

    const auto finished = remote.radioProps().prop(0x2a);
    EXPECT_EQ(finished->image, image);
    EXPECT_EQ(finished->mode, RadioPropBootSim::Mode::App);
    EXPECT_TRUE(UnfinishedRadioProps(ports.data().appData() / UnfinishedRadioProps::fileName).list().empty())
        << "nothing is left unfinished";
    sendWindowClose();
    app->processEvents();
    EXPECT_TRUE(app->isQuitRequested());
}

// Another copy of the application sharing the data folder (AppCopyProcess) that was updating the
// radio prop 0x3b when it was killed; skipped when run on its own.
class UnfinishedRadioCopy : public AppFixture {};

TEST_F(UnfinishedRadioCopy, DISABLED_anotherCopy)
{
    if (AppCopyProcess::role().empty())
        GTEST_SKIP() << "started by the test of two copies";
    AppCopyProcess::joinSharedFolder();
    // No port of this machine or of the test that started it.
    fw::serial::testing::hideSystemPorts(true);
    fw::serial::testing::clearPorts();
    start();
    runToRunning();
    UnfinishedRadioProp prop;
    prop.uid = 0x3b;
    prop.kind = 2;
    prop.name = "Right staff";
    prop.remote = "10";
    app->getUpdateFwManager()->updateList.unfinished->remember(prop);
    AppCopyProcess::readyAndWait();
}

// A copy killed while it updated another prop keeps its record through this copy's update, which
// writes its own record beside it and takes only that one away.
TEST_F(FirmwareRadioPropRestartRunTest, aRecordAnotherCopyLeftStaysThroughThisCopysUpdate)
{
    const std::filesystem::path file = ports.data().appData() / UnfinishedRadioProps::fileName;
    startRunning();
    {
        AppCopyProcess other(ports.data().root(), "UnfinishedRadioCopy.DISABLED_anotherCopy", "radio");
        ASSERT_TRUE(other.waitReady()) << other.log();
    }
    const auto uids = [&file] {
        std::vector<uint32_t> out;
        for (const auto& prop : UnfinishedRadioProps(file).list())
            out.push_back(prop.uid);
        return out;
    };
    ASSERT_EQ(uids(), std::vector<uint32_t>{0x3b});

    ASSERT_NO_FATAL_FAILURE(startThePropsUpdate());
    EXPECT_EQ(uids(), (std::vector<uint32_t>{0x3b, 0x2a}));
    ASSERT_TRUE(propRow("Done"));
    EXPECT_EQ(uids(), std::vector<uint32_t>{0x3b});
    ASSERT_EQ(UnfinishedRadioProps(file).list().size(), 1u);
    EXPECT_EQ(UnfinishedRadioProps(file).list()[0].name, "Right staff");
}

} // namespace
} // namespace ks::test
