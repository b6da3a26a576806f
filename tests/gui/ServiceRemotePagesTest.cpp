// The service pages of a remote controller and of a radio prop behind it, over the remote
// simulator: the remote's commands behind their confirmations, its radio channel controls, the
// rows of each remote kind, pairing (entries, the pulse, "Finish Pairing"), a remote that stops
// answering, and the radio prop's rows with the stage light's second-chip icon.
#include "gui/ServiceDialogFixture.h"

#include "comm/RemoteType.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/RqFactorySettings.h"
#include "comm/remote/SlaveDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "gui/dialogs/ServiceDetailRadio.h"
#include "sim/RemoteSim.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "ui/Button.h"
#include "ui/Combobox.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

namespace ks::test {
namespace {

using namespace std::chrono_literals;

const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);
const ColorA grey(0.442f, 0.442f, 0.458f, 1.0f);

class ServiceRemotePagesTest : public ServiceDialogTest {
protected:
    // A remote of `kind` with the props given, plugged in as discovery finds that kind.
    void plugRemote(RemoteType kind, const std::vector<sim::RemoteSim::Prop>& props = {}, int frequency = 2421)
    {
        sim::RemoteSim::State state;
        state.hardware = kind == RemoteType::Classic ? "KSM-1" : kind == RemoteType::New ? "KSC-2.0.0" : "radu-1";
        state.frequency = frequency;
        remoteSim.setState(state);
        for (const auto& p : props)
            remoteSim.addProp(p);
        if (kind == RemoteType::Classic) {
            remoteSim.plugIn();
        } else if (kind == RemoteType::Pro) {
            remoteSim.plugInPro();
        } else {
            sim::RemoteSim::Reply banner;
            banner.echo = "";
            banner.lines = {"HW:KSC-2.0.0"};
            banner.final = "";
            remoteSim.script("v", banner);
            remoteSim.peer().listAs(0x1669, 0x1026);
        }
        discover(1 + props.size(), [&] {
            const auto remotes = devices->getRemoteDevices();
            if (remotes.size() != 1 || !remotes[0]->isInitialized())
                return false;
            const auto slaves = remotes[0]->slaveList->getSlaves(false);
            return std::all_of(slaves.begin(), slaves.end(), [](const auto& s) {
                return !s->mainVariables->getProductId().empty() && s->isInGroup();
            });
        });
        ASSERT_FALSE(HasFatalFailure()) << dump();
        remote = devices->getRemoteDevices().at(0);
    }
    std::string dump()
    {
        std::string out;
        for (const auto& h : devices->getServiceHandles())
            out += h->getName() + " busy " + std::to_string(h->isPortBusy()) + "\n";
        for (const auto& r : devices->getRemoteDevices())
            out += "init " + std::to_string(r->isInitialized()) + " empty " + std::to_string(r->cmdQueue->isEmpty()) + "\n";
        return out + testing::PrintToString(remoteSim.commands());
    }
    std::shared_ptr<ServiceDetailMaster> openRemotePage()
    {
        open();
        auto line = lineOf([](DeviceHandle& h) { return h.isMasterHandle(); });
        EXPECT_TRUE(line);
        if (!line)
            return nullptr;
        click(nameSpot(*line));
        step();
        EXPECT_EQ(dialog->shownPage(), ServiceDialog::masterPageIndex);
        return dialog->masterPage;
    }
    // Clicks a button of the confirmation standing open.
    void confirmWith(const std::string& label)
    {
        auto confirm = openConfirm();
        ASSERT_TRUE(confirm);
        for (const auto& c : confirm->content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label) {
                click(b->rect.getCenter());
                return;
            }
        FAIL() << "no button " << label;
    }
    bool sent(const std::string& command)
    {
        return waitFor([&] { return remoteSim.countCommands(command) > 0; }, 30s);
    }
    static bool hasTextRow(const ServiceDetailContent& page, const std::string& start)
    {
        return std::any_of(page.components.begin(), page.components.end(), [&](const auto& c) {
            auto text = std::dynamic_pointer_cast<SimpleText>(c);
            return text && text->source && text->source->rfind(start, 0) == 0;
        });
    }

    sim::RemoteSim remoteSim;
    std::shared_ptr<RemoteDevice> remote;
};

// Every text of the page shown, measured with the font it is drawn in, ends inside the column, left
// of the place its scroll bar takes: a long one ends in "..." (whole in its tooltip), a notice wraps.
void expectTextsInside(const ServiceDetailContent& page)
{
    const float right = page.viewRect.x2 - 12.0f;
    int seen = 0;
    for (const auto& c : page.components) {
        const auto text = std::dynamic_pointer_cast<SimpleText>(c);
        if (!text || text->hidden || text->displayText.empty())
            continue;
        ++seen;
        std::string rest = text->displayText;
        for (size_t end = 0; end != std::string::npos;) {
            end = rest.find('\n');
            const std::string line = rest.substr(0, end);
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
            EXPECT_LE(text->textPosition.x + Draw::textWidth(line, text->fontSize).x, right) << line;
        }
    }
    EXPECT_GT(seen, 3);
}

sim::RemoteSim::Prop radioProp(const std::string& id, const std::string& product, const std::string& info)
{
    sim::RemoteSim::Prop prop;
    prop.address = "0x" + id;
    prop.listLine = "GRP>R:s;DA:" + id + ";LA:1;FL:IG---+;RSSm2s:40;RSSs2m:45;BAT:87;VCC:256000;Temp:126";
    prop.name = "Prop " + id;
    prop.productId = product;
    prop.infoLine = info + ";PD:" + product + ";UN:" + prop.name;
    return prop;
}

TEST_F(ServiceRemotePagesTest, theRemotePageConfirmsItsCommandsAndFollowsItsRadioChannel)
{
    plugRemote(RemoteType::New);
    auto page = openRemotePage();
    ASSERT_TRUE(page && page->remote);
    EXPECT_EQ(page->remoteHardwareText, "HW: KSC-2.0.0");
    EXPECT_EQ(page->statusText, "Status: ready");
    EXPECT_TRUE(hasTextRow(*page, "Battery: "));
    EXPECT_TRUE(page->uploadAudioButton->hidden);
    EXPECT_EQ(page->firmwareText.rfind("Firmware: ", 0), 0u);
    // Rows 30 apart from the top: the firmware row of a one-chip remote at 212, its icon 127 on.
    EXPECT_EQ(page->firmwareLabel->rect.y1 - page->viewRect.y1, 220.0f);
    EXPECT_EQ(page->updateButton->rect.getUpperLeft() - page->viewRect.getUpperLeft(), vec2(134.0f, 217.0f));
    // Its firmware (20210803) is older than the library's: the row and its icon in amber.
    EXPECT_EQ(page->firmwareText, "Firmware: 20210803");
    EXPECT_EQ(page->firmwareLabel->color, amber);
    EXPECT_EQ(page->updateButton->colorText, amber);
    EXPECT_FALSE(page->updateButton->hidden);

    // The channel: "Auto" leaves nothing to change; "Custom" swaps the value for the field.
    EXPECT_EQ(page->frequencyText, "2421 MHz");
    EXPECT_EQ(page->frequencyLabel->color, ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(page->changeButton->isInactive());
    EXPECT_FALSE(page->frequencyValueLabel->hidden);
    page->frequencySetting = -2;
    step();
    EXPECT_EQ(remote->selectedFrequency.load(), -2);
    EXPECT_FALSE(page->changeButton->isInactive());
    EXPECT_FALSE(page->customFrequencyField->hidden);
    EXPECT_TRUE(page->frequencyValueLabel->hidden);
    page->frequencySetting = 2449;
    step();
    click(page->changeButton->rect.getCenter());
    EXPECT_TRUE(sent("mset rfreq,2449"));

    // Cancelled, nothing is sent; confirmed, the reset and then the switch-off.
    remoteSim.clearCommands();
    click(page->resetButton->rect.getCenter());
    confirmWith("Cancel");
    click(page->resetButton->rect.getCenter());
    confirmWith("Reset");
    ASSERT_TRUE(sent("moff"));
    const auto commands = remoteSim.commands();
    const auto reset = std::find(commands.begin(), commands.end(), "mset ureset,1");
    ASSERT_NE(reset, commands.end()) << testing::PrintToString(commands);
    EXPECT_LT(reset - commands.begin(), std::find(commands.begin(), commands.end(), "moff") - commands.begin());
    click(page->turnOffButton->rect.getCenter());
    confirmWith("Turn off");
    EXPECT_TRUE(sent("goff 0"));

    // The remote reports no channel any more.
    remoteSim.editState([](sim::RemoteSim::State& s) { s.frequency = -1; });
    remote->initialize();
    ASSERT_TRUE(waitFor([&] { return remote->getCurrentFrequency() == -1; }, 30s));
    step();
    EXPECT_EQ(page->frequencyText, "N/A MHz");
    EXPECT_EQ(page->frequencyLabel->color, grey);
    EXPECT_FALSE(page->frequencyList->enabled);
    EXPECT_FALSE(page->customFrequencyField->isVisible());
    EXPECT_TRUE(page->changeButton->isInactive());
}

TEST_F(ServiceRemotePagesTest, aRemoteThatStopsAnsweringLeavesItsButtonsInactive)
{
    plugRemote(RemoteType::New);
    auto page = openRemotePage();
    ASSERT_TRUE(page && page->remote);
    EXPECT_FALSE(page->resetButton->isInactive());
    remoteSim.peer().dropReplies(1000000);
    remote->initialize();
    ASSERT_TRUE(waitFor([&] { return remote->notResponding.load(); }, 60s));
    step();
    EXPECT_EQ(page->statusText, "Status: turned off");
    EXPECT_TRUE(page->resetButton->isInactive());
    EXPECT_TRUE(page->turnOffButton->isInactive());
    // Pressed anyway, nothing is asked.
    click(page->resetButton->rect.getCenter());
    EXPECT_FALSE(openConfirm());
}

TEST_F(ServiceRemotePagesTest, aTwoChipRemoteShowsBothFirmwareRowsAndPostsTheMusicUpload)
{
    plugRemote(RemoteType::Pro);
    auto page = openRemotePage();
    ASSERT_TRUE(page && page->remote);
    EXPECT_EQ(page->firmwareText.rfind("Nordic FW: ", 0), 0u);
    EXPECT_EQ(page->secondFirmwareText.rfind("Cypres FW: ", 0), 0u);
    ASSERT_TRUE(page->secondUpdateButton);
    EXPECT_EQ(page->firmwareLabel->rect.y1 - page->viewRect.y1, 190.0f);
    EXPECT_EQ(page->secondFirmwareLabel->rect.y1 - page->viewRect.y1, 220.0f);
    EXPECT_FALSE(hasTextRow(*page, "Battery: "));
    EXPECT_FALSE(hasTextRow(*page, "HW: "));
    EXPECT_FALSE(page->hardwareLabel);
    ASSERT_FALSE(page->uploadAudioButton->hidden);
    pendingActions().clear();
    click(page->uploadAudioButton->rect.getCenter());
    EXPECT_EQ(std::count(pendingActions().begin(), pendingActions().end(), action::OpenMusic), 1);
    pendingActions().clear();
}

TEST_F(ServiceRemotePagesTest, theObsoleteRemoteShowsItsHardwareInAmberAndNoUpdateIcon)
{
    plugRemote(RemoteType::Classic);
    auto page = openRemotePage();
    ASSERT_TRUE(page && page->remote);
    ASSERT_TRUE(page->hardwareLabel && page->obsoleteButton);
    EXPECT_EQ(page->hardwareLabel->color, amber);
    EXPECT_EQ(page->obsoleteButton->rect.getUpperLeft() - page->viewRect.getUpperLeft(), vec2(102.0f, 187.0f));
    EXPECT_TRUE(page->updateButton->hidden);
    EXPECT_TRUE(page->uploadAudioButton->hidden);
    click(page->obsoleteButton->rect.getCenter());
    auto info = openConfirm();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text.rfind("The model of the connected RQ Remote", 0), 0u);
}

TEST_F(ServiceRemotePagesTest, pairingListsTheHeardPropsPulsesTheRemoteAndEndsWithFinish)
{
    sim::RemoteSim::Reply heard;
    heard.lines = {"GRP>R:s;DA:2b", "GRP>R:s;DA:2c"};
    plugRemote(RemoteType::New);
    // The remote names the props it hears in its answer; a scripted answer leaves its state alone.
    remoteSim.script("gadd b0", heard);
    remoteSim.watchCommands([&](const std::string& command) {
        if (command == "gadd b0")
            remoteSim.editState([](sim::RemoteSim::State& state) { state.state = "pair"; });
    });
    auto page = openRemotePage();
    ASSERT_TRUE(page && page->remote);
    click(page->addToGroupButton->rect.getCenter());
    ASSERT_TRUE(sent("gadd b0"));
    ASSERT_TRUE(waitFor([&] {
        step();
        return lines().size() == 3 && remote->getStateText() == "pair";
    }, 30s));
    // The page sees the state the remote took after the frame that found it.
    step();
    EXPECT_EQ(lines()[1]->handle->getName(), "Device 1");
    EXPECT_EQ(lines()[2]->handle->getName(), "Device 2");
    page = dialog->masterPage;
    EXPECT_TRUE(page->addToGroupButton->hidden);
    EXPECT_FALSE(page->finishAddButton->hidden);
    EXPECT_FALSE(page->newPairingButton->hidden);
    EXPECT_TRUE(page->resetButton->isInactive()) << "blocked while pairing";
    EXPECT_FALSE(page->frequencyList->enabled);

    // The marked remote's line pulses up to 0.5; unmarked, up to 0.2.
    const auto pulse = [&](float top) {
        float highest = 0.0f;
        bool within = true;
        const bool reached = waitFor([&] {
            step();
            const auto line = lines()[0];
            within = within && line->pulsing && line->pulseColor.a <= top + 1e-4f;
            highest = std::max(highest, line->pulseColor.a);
            return !within || highest > top * 0.6f;
        }, 30s);
        return reached && within;
    };
    EXPECT_TRUE(pulse(0.5f));
    // A pairing entry marks nothing.
    click(nameSpot(*lines()[1]));
    EXPECT_FALSE(devices->getMarkedHandle());
    EXPECT_EQ(dialog->shownPage(), ServiceDialog::emptyPageIndex);
    EXPECT_TRUE(pulse(0.2f));

    click(nameSpot(*lines()[0]));
    step();
    page = dialog->masterPage;
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::masterPageIndex);
    // Built again, the page still knows which pairing it started.
    ASSERT_FALSE(page->finishAddButton->hidden);
    EXPECT_TRUE(page->finishNewButton->hidden);
    click(page->finishAddButton->rect.getCenter());
    EXPECT_TRUE(sent("gstop"));
}

TEST_F(ServiceRemotePagesTest, theRadioPropPageShowsItsRowsAndTheStageLightsChipIcon)
{
    plugRemote(RemoteType::New, {radioProp("2a", "K407", "INF>HW:GVKD-2.0.0;DT:20210205;SV:0.4.0"),
                                 radioProp("2b", "R110", "INF>HW:RQ2-1;DT:20210205"),
                                 radioProp("2c", "K101", "INF>HW:RQ1-1;DT:20210205")});
    open();
    auto light = lineOf([](DeviceHandle& h) { return h.getName() == "Prop 2a"; });
    ASSERT_TRUE(light);
    click(nameSpot(*light));
    step();
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::slavePageIndex);
    auto page = dialog->slavePage;
    EXPECT_EQ(dialog->pageTitle, "Prop 2a");
    EXPECT_EQ(page->hardwareText, "STM FW: 0.4.0");
    ASSERT_TRUE(page->stmButton);
    EXPECT_FALSE(page->stmButton->hidden);
    EXPECT_EQ(page->stmButton->rect.getUpperLeft() - page->viewRect.getUpperLeft(), vec2(134.0f, 67.0f));
    EXPECT_EQ(page->stmButton->colorText, amber);
    EXPECT_EQ(page->hardwareLabel->color, amber);
    EXPECT_EQ(page->batteryText, "Battery: 87 % (3.9V)");
    EXPECT_EQ(page->temperatureText, "Temperature: 31.5 *C");
    EXPECT_EQ(page->signalText, "Signal: -40 (-45) dBm");
    EXPECT_FALSE(page->formatButton->isInactive());
    // The signal label under the battery label.
    const auto labelAt = [&](const std::string& start) {
        for (const auto& c : page->components)
            if (auto t = std::dynamic_pointer_cast<SimpleText>(c); t && t->source && t->source->rfind(start, 0) == 0)
                return t->rect.y1 - page->viewRect.y1;
        return -1.0f;
    };
    EXPECT_EQ(labelAt("Battery: "), 250.0f);
    EXPECT_EQ(labelAt("Signal: "), 280.0f);
    // The run time is asked for once the page shows the prop.
    ASSERT_TRUE(waitFor([&] {
        step();
        return page->runTimeText == "Run time: 2 h 1 min";
    }, 30s)) << page->runTimeText;

    // Unpair, switch off: the remote's commands for this prop.
    remoteSim.clearCommands();
    click(page->components.front()->rect.getCenter());
    EXPECT_TRUE(sent("grem 0x2a"));

    // Another prop: no STM icon, its hardware version.
    auto other = lineOf([](DeviceHandle& h) { return h.getName() == "Prop 2b"; });
    click(nameSpot(*other));
    step();
    page = dialog->slavePage;
    EXPECT_EQ(dialog->pageTitle, "Prop 2b");
    EXPECT_TRUE(page->stmButton->hidden);
    EXPECT_EQ(page->hardwareText.rfind("No. of pixels: ", 0), 0u);
    // A first-generation prop tells its hardware.
    click(nameSpot(*lineOf([](DeviceHandle& h) { return h.getName() == "Prop 2c"; })));
    step();
    EXPECT_EQ(dialog->slavePage->hardwareText, "HW: RQ1-1");
}

// A classic remote dated 2018, too old for its prop: the prop's page says so in a notice, the
// remote's page shows its hardware beside the warning icon; every text stays inside the column.
TEST_F(ServiceRemotePagesTest, theTextsOfAnOldRemoteAndItsPropStayInsideTheColumn)
{
    sim::RemoteSim::State state;
    state.hardware = "KSM-1";
    state.date = "20180101120000";
    remoteSim.setState(state);
    remoteSim.addProp(radioProp("2a", "K101", "INF>HW:RQ1-1;DT:20210205"));
    remoteSim.plugIn();
    // So old a remote tells no product of its props.
    discover(2, [&] {
        const auto remotes = devices->getRemoteDevices();
        return remotes.size() == 1 && remotes[0]->isInitialized() && remotes[0]->slaveList->getSlaves(false).size() == 1;
    });
    ASSERT_FALSE(HasFatalFailure()) << dump();
    open();
    auto prop = lineOf([](DeviceHandle& h) { return h.getName() == "Prop 2a"; });
    ASSERT_TRUE(prop);
    click(nameSpot(*prop));
    step();
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::slavePageIndex);
    const auto page = dialog->slavePage;
    ASSERT_TRUE(page->remoteNoticeLabel);
    EXPECT_FALSE(page->remoteNoticeLabel->hidden);
    EXPECT_EQ(page->remoteNotice, SlaveDevice::remoteTooOldText);
    expectTextsInside(*page);

    click(nameSpot(*lineOf([](DeviceHandle& h) { return h.isMasterHandle(); })));
    step();
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::masterPageIndex);
    expectTextsInside(*dialog->masterPage);
    ASSERT_TRUE(dialog->masterPage->obsoleteButton);
    EXPECT_LE(dialog->masterPage->hardwareLabel->textPosition.x +
                  Draw::textWidth(dialog->masterPage->hardwareLabel->displayText, 13.0f).x,
              dialog->masterPage->obsoleteButton->rect.x1);
}

TEST_F(ServiceRemotePagesTest, aRefusedRunTimeQueryIsAskedAgainAFewTimesSecondsApartThenNotAvailable)
{
    auto refusing = radioProp("2b", "R110", "INF>HW:RQ2-1;DT:20210205");
    refusing.refusesRunTime = true;
    plugRemote(RemoteType::New, {refusing});
    // From here the page's clock is the test's.
    FakeClock clock(appElapsedSeconds());
    setAppClock(clock.fn());
    struct Restore {
        ~Restore() { setAppClock({}); }
    } restore;
    LogCapture log;
    open();
    click(nameSpot(*lineOf([](DeviceHandle& h) { return h.getName() == "Prop 2b"; })));
    step();
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::slavePageIndex);
    const auto page = dialog->slavePage;
    const auto settings = remote->slaveList->getSlaves(false).at(0)->factorySettings;
    const std::string query = "dcmd 0x2b,trt";
    for (int attempt = 1; attempt <= RqFactorySettings::uptimeAttempts; ++attempt) {
        ASSERT_TRUE(waitFor([&] {
            step();
            return remoteSim.countCommands(query) == attempt && settings->uptimeSeconds == -1;
        }, 30s)) << "attempt " << attempt;
        // Refused: not asked again before its time, whatever the frames.
        for (int i = 0; i < 20; ++i)
            step();
        clock.advance(RqFactorySettings::uptimeRetrySeconds / 2);
        step();
        EXPECT_EQ(remoteSim.countCommands(query), attempt);
        // Past the retry time: two halves added to the clock may fall short of it by a rounding.
        clock.advance(RqFactorySettings::uptimeRetrySeconds / 2 + 0.1);
    }
    for (int i = 0; i < 20; ++i)
        step();
    clock.advance(60.0);
    step();
    EXPECT_EQ(remoteSim.countCommands(query), RqFactorySettings::uptimeAttempts);
    EXPECT_EQ(page->runTimeText, "Run time: not available");
    EXPECT_EQ(log.count("Uptime counter not loaded: Error 2"), RqFactorySettings::uptimeAttempts);
    EXPECT_FALSE(log.contains("Uptime counter loaded"));
}

} // namespace
} // namespace ks::test
