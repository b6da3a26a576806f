// The device screens through the window system, as a performer's hands use them, with the devices
// on simulated ports: the upload dialog's bank rows show the chosen device's own banks (never the
// shows and Erase of the device shown before it), an upload the remote falls silent in keeps the
// status line telling and the indicator follows the silence, a double click on a prop's name opens
// its rename whatever the pause between the presses, and R's warning of an empty bank is read the
// moment R is pressed; an upload to several radio props says "Upload finished" once, when all hold
// the show, and a refusal of the remote's page meanwhile at once; and the quit question during an
// upload names each device.
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/NearProp.h"
#include "support/DeviceWindowSteps.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Places in the 1280 x 800 main window (see WindowSession.h), measured on its pictures.
// The bank rows of the upload dialog's right page, 37 points apart: a row's "Erase" button, and
// the part of the page that holds the chosen device's indicator.
fw::Area eraseButton(int bank)
{
    return fw::Area(990, 213 + 37 * bank, 1042, 234 + 37 * bank);
}
glm::ivec2 eraseButtonCentre(int bank)
{
    return {1016, 223 + 37 * bank};
}
const fw::Area kBankPageIndicator(745, 605, 1065, 640);
// The service dialog (1035 x 530, centred): the name in the list's line `line`, 30 points apart.
glm::ivec2 serviceLineName(int line)
{
    return {190, 210 + 30 * line};
}

// Pixels close to white: the text of a label or a button.
int whitePixels(const fw::Surface& picture)
{
    return countPixels(picture, [](const fw::ColorA8u& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
}

// Which of the four bank rows offer "Erase".
std::vector<bool> eraseOffered(WindowSession& app)
{
    std::vector<bool> offered;
    for (int bank = 0; bank < 4; ++bank)
        offered.push_back(whitePixels(app.grab(eraseButton(bank))) > 10);
    return offered;
}

bool waitForErase(WindowSession& app, const std::vector<bool>& offered)
{
    return waitFor([&] { return eraseOffered(app) == offered; }, 60s, 50ms);
}

// The upload dialog's first device row, once drawn, chosen by a click: no opening chooses one.
bool chooseFirstRow(WindowSession& app)
{
    return !app.waitForPicture(fw::Area(525, 212, 685, 227), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                .empty() &&
           app.click(uploadRowName(0));
}

int countOf(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

bool anyStartsWith(const std::vector<std::string>& commands, const std::string& prefix)
{
    return std::any_of(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST(DeviceScreensWindow, theBankRowsShowTheChosenDevicesOwnBanksNeverThoseOfTheDeviceShownBefore)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(radioProp("2a", "Left", {"1:abcd1234 400 0 [Intro]", "3:abcd1235 400 0 [Finale]"}));
    sim::RemoteSim other;
    other.setState({});
    for (int i = 0; i < 8; ++i)
        other.addProp(radioProp(std::to_string(40 + i), "Eight" + std::to_string(i), {"1:abcd1111 400 0 [A]"}));
    sim::ZpoiSim bare;
    bare.setDeviceName("Bare");
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("dcmd 0x2a,sd") > 0; })) << "the prop's banks are read";

    // The remote's prop alone, clicked: its banks 1 and 3 hold a show. The show goes to its bank 4.
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_TRUE(chooseFirstRow(app));
    ASSERT_TRUE(waitForErase(app, {true, false, true, false})) << app.screenshot("left").string();
    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("4"));
    ASSERT_TRUE(app.waitForStatus("^Upload finished", mark));
    ASSERT_TRUE(waitForErase(app, {true, false, true, true})) << app.screenshot("left-bank-4").string();
    ASSERT_TRUE(closeDeviceDialog(app));

    // A pixel prop with nothing stored, plugged in meanwhile, is not chosen as the dialog opens
    // (the prop clicked before is); clicked, no bank offers Erase, and the place of bank 1's Erase
    // asks nothing.
    bare.plugIn();
    ASSERT_TRUE(waitFor([&] { return countOf(bare.commands(), "i") > 0; })) << "the pixel prop is read";
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    EXPECT_TRUE(waitForErase(app, {true, false, true, true})) << app.screenshot("left-still").string();
    ASSERT_TRUE(chooseFirstRow(app));
    EXPECT_TRUE(waitForErase(app, {false, false, false, false})) << app.screenshot("bare").string();
    mark = app.logMark();
    ASSERT_TRUE(app.click(eraseButtonCentre(0)));
    const bool closed = closeDeviceDialog(app);
    EXPECT_EQ(app.askedTexts(mark), std::vector<std::string>{});
    ASSERT_TRUE(closed);

    // The remote swapped for another whose eight props hold a show in bank 1 only: none is chosen
    // as the dialog opens; the first of them clicked, only its bank 1 offers Erase.
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_TRUE(app.click(uploadRowName(1)));
    ASSERT_TRUE(waitForErase(app, {true, false, true, true})) << app.screenshot("left-again").string();
    ASSERT_TRUE(closeDeviceDialog(app));
    remote.unplug();
    other.plugIn();
    ASSERT_TRUE(waitFor([&] { return other.countCommands("dcmd 0x47,sd") > 0; })) << "the new props' banks are read";
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_FALSE(app.waitForPicture(fw::Area(525, 241, 685, 256), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                     .empty());
    ASSERT_FALSE(app.waitForStill(fw::Area(525, 212, 1065, 640)).empty());
    EXPECT_EQ(eraseOffered(app), (std::vector<bool>{false, false, false, false})) << app.screenshot("none-chosen").string();
    ASSERT_TRUE(app.click(uploadRowName(1)));
    EXPECT_TRUE(waitForErase(app, {true, false, false, false})) << app.screenshot("eight").string();
    ASSERT_TRUE(closeDeviceDialog(app));

    // Nothing was erased anywhere.
    for (const auto* commands : {&other, &remote})
        EXPECT_FALSE(anyStartsWith(commands->commands(), "dcmd 0x2a,fd") || anyStartsWith(commands->commands(), "dcmd 0x40,fd"));
    EXPECT_FALSE(anyStartsWith(bare.commands(), "e"));
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

TEST(DeviceScreensWindow, anUploadTheRemoteFallsSilentInKeepsTheStatusLineTellingAndTheIndicatorFollowsTheSilence)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearPropWithAShow());
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("dcmd 0x2a,sd") > 0; })) << "the prop's banks are read";
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_TRUE(chooseFirstRow(app));
    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("1"));
    ASSERT_TRUE(app.waitForStatus("^Upload finished", mark));
    const fw::Surface finished =
        app.waitForPicture(kStatusLineArea, [](const fw::Surface& now) { return !WindowSession::isPlain(now); });
    ASSERT_FALSE(finished.empty()) << "the status line shows the outcome";
    const fw::Surface answering = app.grab(kBankPageIndicator);

    // The next upload: the remote answers nothing from its first command on.
    remote.peer().dropReplies(1000000);
    mark = app.logMark();
    ASSERT_TRUE(app.key("2"));
    // The line may be empty for the one frame between two messages, never longer.
    std::optional<std::chrono::steady_clock::time_point> emptySince;
    bool lineWentEmpty = false;
    bool silenceShownBeforeTheEnd = false;
    std::vector<std::string> outcome;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (!WindowSession::isPlain(app.grab(kStatusLineArea)))
                emptySince.reset();
            else if (!emptySince)
                emptySince = now;
            else if (now - *emptySince > 1s)
                lineWentEmpty = true;
            outcome = app.statusTexts(mark);
            if (!(app.grab(kBankPageIndicator) == answering) && outcome.empty())
                silenceShownBeforeTheEnd = true;
            return !outcome.empty();
        },
        180s, 20ms))
        << app.screenshot("silent").string();
    EXPECT_FALSE(lineWentEmpty) << "the earlier outcome vanished without a replacement";
    EXPECT_TRUE(silenceShownBeforeTheEnd) << "the indicator said connected while the remote was silent";
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0].rfind("Upload to Bank 2 failed: ", 0), 0u) << outcome[0];
    const fw::Surface failed = app.waitForPicture(
        kStatusLineArea, [&](const fw::Surface& now) { return !(now == finished) && !WindowSession::isPlain(now); });
    EXPECT_FALSE(failed.empty()) << "the status line names the failure";
    EXPECT_TRUE(anyStartsWith(remote.commands(), "hswr 0x2a,")) << "the upload was tried";

    // The remote answers again and counts again; the line still says how the upload went.
    remote.peer().dropReplies(0);
    EXPECT_FALSE(app.waitForPicture(kBankPageIndicator, [&](const fw::Surface& now) { return now == answering; }).empty())
        << app.screenshot("answering").string();
    EXPECT_TRUE(app.grab(kStatusLineArea) == failed) << app.screenshot("line").string();
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// The remote's page in the service dialog with only a remote and its props listed: its line is
// the list's first; "Turn off Devices" under "Reset Remote".
const glm::ivec2 kTurnOffDevices{1037, 585};

// Five radio props behind a slow remote take one bank key's show one after another: the status
// line says "Upload finished" once, when all five hold it; Turn off Devices pressed on the remote's
// page while they are written is refused, and the line says so then, not when the upload ends.
TEST(DeviceScreensWindow, anUploadToSeveralRadioPropsEndsOnceAndARefusalMeanwhileShowsAtOnce)
{
    sim::RemoteSim remote;
    remote.setState({});
    const std::vector<std::string> ids = {"2a", "2b", "2c", "2d", "2e"};
    for (size_t i = 0; i < ids.size(); ++i)
        remote.addProp(radioProp(ids[i], "Prop" + std::to_string(i), {}));
    // Once armed: a show is being written into a prop other than the last.
    std::atomic<bool> armed = false;
    std::atomic<bool> midUpload = false;
    remote.watchCommands([&](const std::string& command) {
        if (armed && command.rfind("hswr 0x2", 0) == 0 && command.rfind("hswr 0x2e", 0) != 0)
            midUpload = true;
    });
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("dcmd 0x2e,sd") > 0; })) << "the props are read";
    const auto holds = [&](const std::string& id) {
        const auto prop = remote.prop("0x" + id);
        return prop && prop->fileClosed && prop->fileBank == 1;
    };

    // All five chosen: a click on the first, Shift and a click on the last.
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_FALSE(app.waitForPicture(fw::Area(525, 212 + 29 * 4, 685, 227 + 29 * 4),
                                    [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                     .empty());
    ASSERT_TRUE(app.click(uploadRowName(0)));
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("gping 0x2a") > 0; }));
    // Shift is let go once the click has been taken (its ping): a click reads the keys held as
    // the application takes it.
    ASSERT_TRUE(app.keyDown("shift"));
    ASSERT_TRUE(app.click(uploadRowName(4)));
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("gping 0x2e") > 0; })) << app.screenshot("chosen").string();
    ASSERT_TRUE(app.keyUp("shift"));
    ASSERT_FALSE(app.waitForStill(fw::Area(525, 212, 685, 227 + 29 * 4)).empty());

    // Slow from now on: the props are still written while the performer goes to the remote's page.
    remote.peer().setLineRate(2400);
    const size_t upload = app.logMark();
    ASSERT_TRUE(app.key("1"));
    ASSERT_TRUE(waitFor([&] { return anyStartsWith(remote.commands(), "hswr 0x2a,o"); }, 120s));
    ASSERT_TRUE(closeDeviceDialog(app));
    ASSERT_TRUE(openDeviceDialog(app, "d"));
    ASSERT_TRUE(app.click(serviceLineName(0)));
    ASSERT_FALSE(app.waitForPicture(fw::Area(kTurnOffDevices.x - 20, kTurnOffDevices.y - 4, kTurnOffDevices.x + 20,
                                             kTurnOffDevices.y + 4),
                                    [](const fw::Surface& now) { return !WindowSession::isPlain(now); })
                     .empty())
        << app.screenshot("page").string();
    size_t mark = app.logMark();
    ASSERT_TRUE(app.click(kTurnOffDevices));
    ASSERT_TRUE(app.waitForAsked("Turn off all paired devices\\?", mark)) << app.screenshot("turn-off").string();
    armed = true;
    ASSERT_TRUE(waitFor([&] { return midUpload.load(); }, 120s)) << "the upload ended before the answer";
    mark = app.logMark();
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForStatus("^Not sent: the RQ Remote is busy with an upload or update$", mark))
        << app.screenshot("refused").string();
    EXPECT_FALSE(holds("2e")) << "the refusal waited for the upload's end";
    for (const auto& text : app.statusTexts(upload))
        EXPECT_NE(text.rfind("Upload finished", 0), 0u) << text;

    remote.peer().setLineRate(0);
    ASSERT_TRUE(app.waitForStatus("^Upload finished", upload, 180s)) << app.screenshot("finished").string();
    for (const auto& id : ids)
        EXPECT_TRUE(holds(id)) << id << " was not written when the upload said it had finished";
    EXPECT_FALSE(anyStartsWith(remote.commands(), "goff"));
    ASSERT_TRUE(closeDeviceDialog(app));
    const auto texts = app.statusTexts(upload);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Upload finished", 0) == 0; }), 1)
        << testing::PrintToString(texts);
    remote.watchCommands(nullptr);
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// Closing the window while a show is on its way to a pixel prop and a radio prop asks first and
// names each device by the name it told; once both hold the show, the close ends the application.
TEST(DeviceScreensWindow, theQuitQuestionDuringAnUploadNamesEachDeviceByItsOwnName)
{
    sim::ZpoiSim pix;
    pix.setDeviceName("Pix");
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearProp());
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    pix.plugIn();
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return countOf(pix.commands(), "i") > 0 && remote.countCommands("dcmd 0x2a,sd") > 0; }))
        << "the props are read";
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_FALSE(app.waitForPicture(fw::Area(525, 241, 685, 256), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                     .empty());
    ASSERT_TRUE(app.click(uploadRowName(0)));
    // Ctrl is let go once the click has been taken (its ping): a click reads the keys held as the
    // application takes it.
    ASSERT_TRUE(app.keyDown("ctrl"));
    ASSERT_TRUE(app.click(uploadRowName(1)));
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("gping 0x2a") > 0; }));
    ASSERT_TRUE(app.keyUp("ctrl"));
    // The pixel prop's blink, which holds its port, is over.
    ASSERT_TRUE(waitFor([&] { return countOf(pix.commands(), "l0x000000") > 0; }));
    ASSERT_FALSE(app.waitForStill(fw::Area(525, 212, 685, 256)).empty());

    // Slow, so that both are still written when the window is closed.
    pix.peer().setLineRate(2400);
    remote.peer().setLineRate(2400);
    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("2"));
    ASSERT_TRUE(waitFor([&] { return pix.countCommands("O") > 0 || anyStartsWith(remote.commands(), "hswr 0x2a,o"); }, 120s));
    ASSERT_TRUE(app.closeWindow());
    const auto asked = app.waitForAsked("^Quit now\\? Not finished yet: ", mark);
    ASSERT_TRUE(asked) << app.screenshot("question").string();
    EXPECT_NE(asked->find("A show upload to Pix "), std::string::npos) << *asked;
    EXPECT_NE(asked->find("A show upload to Near "), std::string::npos) << *asked;
    EXPECT_EQ(asked->find("An upload of a show"), std::string::npos) << *asked;
    ASSERT_TRUE(app.key("Escape"));

    pix.peer().setLineRate(0);
    remote.peer().setLineRate(0);
    ASSERT_TRUE(app.waitForStatus("^Upload finished", mark, 180s)) << app.screenshot("finished").string();
    EXPECT_EQ(pix.showOf(2).name, "Show");
    EXPECT_EQ(remote.prop("0x2a")->fileBank, 2);
    ASSERT_TRUE(app.running());
    ASSERT_TRUE(app.closeWindow());
    const auto exit = app.waitForExit();
    ASSERT_TRUE(exit) << app.screenshot("still-running").string();
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

TEST(DeviceScreensWindow, aDoubleClickOnAPropsNameOpensItsRenameWhateverThePauseBetweenThePresses)
{
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearProp());
    WindowSession app;
    ASSERT_TRUE(app.start());
    poi.plugIn();
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return countOf(poi.commands(), "i") > 0 && remote.countCommands("dcmd 0x2a,sd") > 0; }))
        << "the props are read";

    // The service dialog lists the pixel prop first, then the remote and its radio prop.
    ASSERT_TRUE(openDeviceDialog(app, "d"));
    // Pauses well inside the desktop's 0.3 s: a busy machine stretches them, a hand varies them.
    for (const int delay : {20, 60, 100}) {
        const std::string tag = std::to_string(delay);
        const int pings = remote.countCommands("gping 0x2a");
        ASSERT_TRUE(app.doubleClick(serviceLineName(2), std::chrono::milliseconds(delay)));
        ASSERT_TRUE(app.type("far" + tag));
        ASSERT_TRUE(app.key("Return"));
        EXPECT_TRUE(waitFor([&] { return remote.countCommands("gname 0x2a,far" + tag) == 1; }))
            << "the radio prop is renamed after a double click " << delay << " ms apart "
            << app.screenshot("radio-" + tag).string();
        EXPECT_EQ(remote.countCommands("gping 0x2a"), pings + 1) << "one ping for the double click";

        const int blinks = countOf(poi.commands(), "l0x0f0f0f");
        ASSERT_TRUE(app.doubleClick(serviceLineName(0), std::chrono::milliseconds(delay)));
        ASSERT_TRUE(app.type("bo" + tag));
        ASSERT_TRUE(app.key("Return"));
        EXPECT_TRUE(waitFor([&] { return poi.deviceName() == "bo" + tag; }))
            << "the pixel prop is renamed after a double click " << delay << " ms apart, its blink done "
            << app.screenshot("pixel-" + tag).string();
        EXPECT_EQ(countOf(poi.commands(), "l0x0f0f0f"), blinks + 1) << "one blink for the double click";
    }
    // Well outside it: two single clicks, a ping each (a double click pings once).
    const int pings = remote.countCommands("gping 0x2a");
    ASSERT_TRUE(app.twoSingleClicks(serviceLineName(2)));
    EXPECT_TRUE(waitFor([&] { return remote.countCommands("gping 0x2a") == pings + 2; }))
        << "a ping for each single click " << app.screenshot("single-clicks").string();
    ASSERT_TRUE(closeDeviceDialog(app));

    // The pixel prop's row in the upload dialog.
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    const int uploadBlinks = countOf(poi.commands(), "l0x0f0f0f");
    ASSERT_TRUE(app.doubleClick(uploadRowName(0)));
    ASSERT_TRUE(app.type("up"));
    ASSERT_TRUE(app.key("Return"));
    EXPECT_TRUE(waitFor([&] { return poi.deviceName() == "up"; })) << app.screenshot("upload-dialog").string();
    EXPECT_EQ(countOf(poi.commands(), "l0x0f0f0f"), uploadBlinks + 1);
    ASSERT_TRUE(closeDeviceDialog(app));
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

TEST(DeviceScreensWindow, rWarnsOfAnEmptyBankTheMomentItIsPressed)
{
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    poi.addShow(1, 1, "Spin", {});
    sim::ZpoiSim bare;
    bare.setDeviceName("Bare");
    WindowSession app;
    // Long enough that the warning is read while the show still runs.
    ASSERT_TRUE(startWithOneGroupShow(app, "long.ksp", 300000));
    poi.plugIn();
    bare.plugIn();
    ASSERT_TRUE(waitFor([&] { return countOf(poi.commands(), "i") > 0 && countOf(bare.commands(), "i") > 0; }))
        << "the props are read";

    const size_t mark = app.logMark();
    ASSERT_TRUE(app.moveTo(kTimelinePoint));
    ASSERT_TRUE(app.key("r"));
    ASSERT_TRUE(app.waitForStatus("^Bank 1 is empty on Bare: nothing plays there$", mark));
    EXPECT_TRUE(waitFor([&] { return anyStartsWith(poi.commands(), "t1,") && anyStartsWith(bare.commands(), "t1,"); }))
        << "the props play";
    // The line shows the warning, not "Show running" in red.
    EXPECT_FALSE(app.waitForPicture(kStatusLineArea, [](const fw::Surface& now) {
                        return whitePixels(now) > 20 && redPixels(now) == 0;
                    }, 30s)
                     .empty())
        << app.screenshot("warning").string();
    ASSERT_TRUE(app.key("s"));
    EXPECT_TRUE(waitFor([&] { return countOf(poi.commands(), "s0") > 0; })) << "the props stop";
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
