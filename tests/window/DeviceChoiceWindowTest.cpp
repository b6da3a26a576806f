// The device screens through the window system, as a performer's hands use them, with the devices
// on simulated ports that come and go: the upload lands only in the prop that was clicked, whatever
// devices arrive or leave while the upload dialog is open or closed, whichever window is open
// meanwhile (and with that prop gone, a bank key uploads nothing and says so); the remote's page
// says on the status line that the remote did not answer, until the next message, naming which of
// two, also for a channel change; and an outcome too long for the status line shows whole under
// the pointer resting there.
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWindowSteps.h"
#include "support/NearProp.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// The upload dialog's device row `row`, right of its box: white all over on the chosen (primary)
// device, grey with white letters on the others.
fw::Area uploadRow(int row)
{
    return fw::Area(525, 212 + 29 * row, 685, 227 + 29 * row);
}

bool isChosenRow(const fw::Surface& picture)
{
    const int white = countPixels(picture, [](const fw::ColorA8u& c) { return c.r > 240 && c.g > 240 && c.b > 240; });
    return white * 2 > picture.getWidth() * picture.getHeight();
}

// Which of the first `rows` device rows are shown chosen.
std::vector<bool> chosenRows(WindowSession& app, int rows)
{
    std::vector<bool> chosen;
    for (int row = 0; row < rows; ++row)
        chosen.push_back(isChosenRow(app.grab(uploadRow(row))));
    return chosen;
}

int countExactly(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

int countStartingWith(const std::vector<std::string>& commands, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

TEST(DeviceChoiceWindow, theUploadLandsOnlyInThePropThatWasClickedWhateverDevicesComeAndGo)
{
    sim::ZpoiSim pix;
    pix.setDeviceName("Pix");
    sim::RemoteSim first;
    first.setState({});
    first.addProp(radioProp("2a", "PoiL", {}));
    sim::RemoteSim second;
    second.setState({});
    second.addProp(radioProp("40", "NewA", {}));
    second.addProp(radioProp("41", "NewB", {}));
    sim::ZpoiSim late;
    late.setDeviceName("Late");
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    pix.plugIn();
    first.plugIn();
    ASSERT_TRUE(waitFor([&] { return countExactly(pix.commands(), "i") > 0 && first.countCommands("dcmd 0x2a,sd") > 0; }))
        << "the props are read";

    // Rows: Pix, PoiL. PoiL clicked; 4 sends the show to its bank 4.
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_FALSE(app.waitForPicture(uploadRow(1), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                     .empty())
        << app.screenshot("two-rows").string();
    ASSERT_TRUE(app.click(uploadRowName(1)));
    ASSERT_TRUE(waitFor([&] { return chosenRows(app, 2) == std::vector<bool>{false, true}; }, 30s, 50ms))
        << app.screenshot("poil-clicked").string();
    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("4"));
    ASSERT_TRUE(app.waitForStatus("^Upload finished", mark, 120s));
    ASSERT_TRUE(waitFor([&] { return first.prop("0x2a")->fileBank == 4; }));

    // A second remote with two props and another pixel prop arrive: Late's row comes above PoiL's,
    // and PoiL stays the one chosen.
    second.plugIn();
    late.plugIn();
    ASSERT_TRUE(waitFor([&] { return second.countCommands("dcmd 0x41,sd") > 0 && countExactly(late.commands(), "i") > 0; }, 60s))
        << "the new devices are read";
    ASSERT_FALSE(app.waitForPicture(uploadRow(4), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                     .empty())
        << app.screenshot("five-rows").string();
    EXPECT_EQ(chosenRows(app, 5), (std::vector<bool>{false, false, true, false, false}))
        << app.screenshot("after-arrivals").string();

    // 2 sends the show to PoiL alone.
    mark = app.logMark();
    ASSERT_TRUE(app.key("2"));
    ASSERT_TRUE(app.waitForStatus("^Upload finished", mark, 120s)) << app.screenshot("second-upload").string();
    EXPECT_TRUE(waitFor([&] { return first.prop("0x2a")->fileBank == 2; }));
    for (const char* address : {"0x40", "0x41"})
        EXPECT_EQ(second.prop(address)->fileBank, -1) << address;
    EXPECT_EQ(countStartingWith(second.commands(), "hswr "), 0);
    EXPECT_TRUE(pix.showOf(2).name.empty());
    EXPECT_TRUE(late.showOf(2).name.empty());

    // PoiL's remote leaves: nothing is chosen, and 3 uploads nothing and says so.
    first.unplug();
    ASSERT_FALSE(app.waitForPicture(uploadRow(4), [](const fw::Surface& row) { return WindowSession::isPlain(row); })
                     .empty())
        << app.screenshot("four-rows").string();
    EXPECT_EQ(chosenRows(app, 4), (std::vector<bool>{false, false, false, false}))
        << app.screenshot("after-leaving").string();
    mark = app.logMark();
    ASSERT_TRUE(app.key("3"));
    EXPECT_TRUE(app.waitForStatus("^No device selected, or the selected ones are busy: nothing was uploaded\\.$", mark));
    EXPECT_EQ(countStartingWith(second.commands(), "hswr "), 0);
    EXPECT_TRUE(pix.showOf(3).name.empty());
    EXPECT_TRUE(late.showOf(3).name.empty());
    ASSERT_TRUE(closeDeviceDialog(app));
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// The menu bar's "Upload" button, at the window's top right.
const glm::ivec2 kUploadButton{1228, 15};
// Where live control, centred, covers the timeline.
const fw::Area kLiveControlArea(500, 350, 780, 450);

// Devices plugged in while the upload dialog is closed (with no window open, with the service
// dialog open, with live control open), a remote plugged in again: no opening chooses one, by the
// key or by the menu bar's button. The bank key writes only into the prop that was clicked, and
// once that one is gone into none.
TEST(DeviceChoiceWindow, aDeviceThatArrivesWhileTheUploadDialogIsClosedIsChosenByNoOpening)
{
    sim::RemoteSim second;
    second.setState({});
    second.useFixedLink();
    second.addProp(radioProp("40", "NewA", {}));
    second.addProp(radioProp("41", "NewB", {}));
    sim::RemoteSim first;
    first.setState({});
    first.useFixedLink();
    first.addProp(radioProp("2a", "PoiL", {}));
    sim::ZpoiSim pix;
    pix.setDeviceName("PxC");
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    second.plugIn();
    ASSERT_TRUE(waitFor([&] { return second.countCommands("dcmd 0x41,sd") > 0; })) << "the props are read";

    // Opened by the key or the button; `rows` rows drawn.
    const auto open = [&](bool byKey, int rows) {
        const size_t mark = app.logMark();
        if (byKey)
            EXPECT_TRUE(app.moveTo(kTimelinePoint) && app.key("u"));
        else
            EXPECT_TRUE(app.click(kUploadButton));
        EXPECT_TRUE(app.waitForLog("opened dialog = turn on update", mark));
        return !app.waitForPicture(uploadRow(rows - 1), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                    .empty() &&
               !app.waitForStill(fw::Area(525, 212, 685, 212 + 29 * rows)).empty();
    };

    // The first opening chooses nothing; NewA is clicked.
    ASSERT_TRUE(open(true, 2)) << app.screenshot("first").string();
    EXPECT_EQ(chosenRows(app, 2), (std::vector<bool>{false, false})) << app.screenshot("none-chosen").string();
    ASSERT_TRUE(app.click(uploadRowName(0)));
    ASSERT_TRUE(waitFor([&] { return chosenRows(app, 2) == std::vector<bool>{true, false}; }, 30s, 50ms))
        << app.screenshot("newa-clicked").string();
    ASSERT_TRUE(closeDeviceDialog(app));

    // A pixel prop, with no window open; the menu bar's Upload. Rows: PxC, NewA, NewB.
    pix.plugIn();
    ASSERT_TRUE(waitFor([&] { return countExactly(pix.commands(), "i") > 0; }));
    ASSERT_TRUE(open(false, 3)) << app.screenshot("pixel-prop").string();
    EXPECT_EQ(chosenRows(app, 3), (std::vector<bool>{false, true, false})) << app.screenshot("after-pixel").string();
    ASSERT_TRUE(closeDeviceDialog(app));

    // A remote, while the service dialog is open. Rows: PxC, NewA, NewB, PoiL.
    ASSERT_TRUE(openDeviceDialog(app, "d"));
    first.plugIn();
    ASSERT_TRUE(waitFor([&] { return first.countCommands("dcmd 0x2a,sd") > 0; }));
    ASSERT_TRUE(closeDeviceDialog(app));
    ASSERT_TRUE(open(true, 4)) << app.screenshot("remote").string();
    EXPECT_EQ(chosenRows(app, 4), (std::vector<bool>{false, true, false, false})) << app.screenshot("after-remote").string();
    ASSERT_TRUE(closeDeviceDialog(app));

    // The same remote pulled out and plugged in again, while live control is open.
    const fw::Surface timeline = app.waitForStill(kLiveControlArea);
    ASSERT_TRUE(app.moveTo(kTimelinePoint) && app.key("j"));
    ASSERT_FALSE(app.waitForPicture(kLiveControlArea, [&](const fw::Surface& now) { return !(now == timeline); }).empty())
        << app.screenshot("live-control").string();
    size_t mark = app.logMark();
    const int read = first.countCommands("dcmd 0x2a,sd");
    first.unplug();
    ASSERT_TRUE(app.waitForLog("erase: " + first.path() + "$", mark));
    first.plugInAgain();
    ASSERT_TRUE(waitFor([&] { return first.countCommands("dcmd 0x2a,sd") > read; }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_FALSE(app.waitForPicture(kLiveControlArea, [&](const fw::Surface& now) { return now == timeline; }).empty())
        << app.screenshot("live-control-closed").string();
    ASSERT_TRUE(open(false, 4)) << app.screenshot("replugged").string();
    EXPECT_EQ(chosenRows(app, 4), (std::vector<bool>{false, true, false, false})) << app.screenshot("after-replug").string();

    // 2 sends the show into NewA alone.
    mark = app.logMark();
    ASSERT_TRUE(app.key("2"));
    ASSERT_TRUE(app.waitForStatus("^Upload finished", mark, 120s)) << app.screenshot("upload").string();
    EXPECT_TRUE(waitFor([&] { return second.prop("0x40")->fileBank == 2; }));
    EXPECT_EQ(second.prop("0x41")->fileBank, -1);
    EXPECT_EQ(first.prop("0x2a")->fileBank, -1);
    EXPECT_EQ(countStartingWith(first.commands(), "hswr "), 0);
    EXPECT_TRUE(pix.showOf(2).name.empty());
    ASSERT_TRUE(closeDeviceDialog(app));

    // NewA's remote leaves while the dialog is closed: none is chosen, and 3 writes nowhere.
    mark = app.logMark();
    second.unplug();
    ASSERT_TRUE(app.waitForLog("erase: " + second.path() + "$", mark));
    ASSERT_TRUE(open(true, 2)) << app.screenshot("after-leaving").string();
    EXPECT_EQ(chosenRows(app, 2), (std::vector<bool>{false, false})) << app.screenshot("none-left").string();
    mark = app.logMark();
    ASSERT_TRUE(app.key("3"));
    EXPECT_TRUE(app.waitForStatus("^No device selected, or the selected ones are busy: nothing was uploaded\\.$", mark));
    EXPECT_EQ(countStartingWith(first.commands(), "hswr "), 0);
    EXPECT_TRUE(pix.showOf(3).name.empty());
    ASSERT_TRUE(closeDeviceDialog(app));
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// The service dialog (1035 x 530, centred): the name in the list's line `line`, 30 points apart,
// and the remote's page on the right: "Add to Group" at its top, "Reset Remote" at its bottom.
glm::ivec2 serviceLine(int line)
{
    return {190, 210 + 30 * line};
}
const glm::ivec2 kAddToGroup{1037, 209};
const glm::ivec2 kResetRemote{1037, 615};
// The remote's page, its buttons from "Add to Group" to "Reset Remote".
const fw::Area kRemotePage(960, 195, 1105, 625);

// Clicks the remote in the service list's line `line` and waits until its page is drawn whole.
bool showRemotePage(WindowSession& app, int line)
{
    const fw::Area reset(kResetRemote.x - 20, kResetRemote.y - 4, kResetRemote.x + 20, kResetRemote.y + 4);
    return app.click(serviceLine(line)) &&
           !app.waitForPicture(reset, [](const fw::Surface& now) { return !WindowSession::isPlain(now); }).empty() &&
           !app.waitForStill(kRemotePage).empty();
}

// Presses Reset Remote on the page shown and confirms it.
bool resetRemote(WindowSession& app)
{
    const size_t mark = app.logMark();
    return app.click(kResetRemote) && app.waitForAsked("Reset RQ remote to factory default\\?", mark) &&
           app.key("Return");
}

TEST(DeviceChoiceWindow, theRemotesPageSaysOnTheStatusLineThatTheRemoteDidNotAnswer)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearProp());
    // Reset Remote's replies come cut; later the remote falls silent as Add to Group reaches it.
    remote.watchCommands([&](const std::string& command) {
        if (command.rfind("mset ureset", 0) == 0)
            remote.peer().corruptReplies(1000000, [](std::string& reply) { reply.resize(reply.size() / 2); });
        if (command.rfind("gadd", 0) == 0)
            remote.peer().dropReplies(1000000);
    });
    WindowSession app;
    ASSERT_TRUE(app.start());
    remote.plugIn();
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("dcmd 0x2a,sd") > 0; })) << "the prop is read";
    ASSERT_TRUE(openDeviceDialog(app, "d"));
    // The page of the remote chosen, whole, before a press on it.
    ASSERT_TRUE(showRemotePage(app, 0)) << app.screenshot("page").string();
    const fw::Surface quiet = app.waitForStill(kStatusLineArea);

    size_t mark = app.logMark();
    ASSERT_TRUE(resetRemote(app)) << app.screenshot("reset").string();
    EXPECT_TRUE(app.waitForStatus("^The RQ Remote did not answer$", mark, 60s)) << app.screenshot("reset-cut").string();
    EXPECT_GT(countStartingWith(remote.commands(), "mset ureset,1"), 0);
    EXPECT_FALSE(app.waitForPicture(kStatusLineArea, [&](const fw::Surface& now) {
                        return !(now == quiet) && !WindowSession::isPlain(now);
                    }).empty())
        << "the status line shows it " << app.screenshot("reset-line").string();

    // The notice stays until the next message: while the remote is asked three more times
    // whether it is there (every few seconds), the line shows it still.
    const fw::Surface told = app.waitForStill(kStatusLineArea);
    const int asked = remote.countCommands("minfo");
    ASSERT_TRUE(waitFor([&] { return remote.countCommands("minfo") >= asked + 3; }, 120s));
    EXPECT_TRUE(app.grab(kStatusLineArea) == told) << app.screenshot("notice-stays").string();
    EXPECT_EQ(app.statusTexts(mark).back(), "The RQ Remote did not answer");

    // Whole replies again; the page's buttons come back once the remote answers.
    remote.peer().corruptReplies(0);
    mark = app.logMark();
    ASSERT_TRUE(waitFor(
        [&] {
            const int adds = countStartingWith(remote.commands(), "gadd");
            if (adds > 0)
                return true;
            // Pressed again until it takes: it is inactive while the remote counts as silent.
            app.click(kAddToGroup);
            return waitFor([&] { return countStartingWith(remote.commands(), "gadd") > 0; }, 2s);
        },
        90s))
        << app.screenshot("add").string();
    EXPECT_TRUE(app.waitForStatus("^The RQ Remote did not answer$", mark, 60s)) << app.screenshot("add-silent").string();
    ASSERT_TRUE(closeDeviceDialog(app));
    remote.watchCommands(nullptr);
    remote.peer().dropReplies(0);
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// The remote's page of the second of two remotes: its "Frequency" list, the list's rows for 2443
// and 2449 MHz, and "Change" under the list.
const glm::ivec2 kFrequencyList{1073, 269};
const glm::ivec2 kChannel2443{1076, 401};
const glm::ivec2 kChannel2449{1076, 425};
const glm::ivec2 kChange{1073, 299};
// The right edge of the open list of channels, beyond the page's buttons and texts.
const fw::Area kChannelListEdge(1114, 320, 1128, 530);

// Two remotes: the second one falls silent as Reset Remote reaches it. The status line names that
// remote, and so does a channel change it does not answer, each time; the words stay until the
// next message.
TEST(DeviceChoiceWindow, aResetOrChannelChangeTheSecondOfTwoRemotesDoesNotAnswerNamesItUntilTheNextMessage)
{
    sim::RemoteSim first;
    first.setState({});
    first.addProp(nearProp());
    sim::RemoteSim second;
    second.setState({});
    second.addProp(radioProp("40", "Far", {}));
    second.watchCommands([&](const std::string& command) {
        if (command.rfind("mset ureset", 0) == 0)
            second.peer().dropReplies(1000000);
    });
    WindowSession app;
    ASSERT_TRUE(app.start());
    first.plugIn();
    ASSERT_TRUE(waitFor([&] { return first.countCommands("dcmd 0x2a,sd") > 0; }));
    second.plugIn();
    ASSERT_TRUE(waitFor([&] { return second.countCommands("dcmd 0x40,sd") > 0; })) << "both remotes are read";

    // The service list: Remote control 1, Near, Remote control 2, Far.
    ASSERT_TRUE(openDeviceDialog(app, "d"));
    ASSERT_TRUE(showRemotePage(app, 2)) << app.screenshot("page").string();

    const std::string silent = "^Remote control 2 did not answer$";
    size_t mark = app.logMark();
    ASSERT_TRUE(resetRemote(app)) << app.screenshot("reset").string();
    EXPECT_TRUE(app.waitForStatus(silent, mark, 60s)) << app.screenshot("reset-silent").string();
    EXPECT_GT(countStartingWith(second.commands(), "mset ureset,1"), 0);

    // A channel and Change, twice, the remote silent: said each time.
    for (const auto& [channel, row] : {std::pair<std::string, glm::ivec2>{"2443", kChannel2443}, {"2449", kChannel2449}}) {
        SCOPED_TRACE(channel);
        const fw::Surface closed = app.waitForStill(kChannelListEdge);
        ASSERT_TRUE(app.click(kFrequencyList));
        ASSERT_FALSE(app.waitForPicture(kChannelListEdge, [&](const fw::Surface& now) { return !(now == closed); }).empty())
            << app.screenshot("list-" + channel).string();
        ASSERT_FALSE(app.waitForStill(kChannelListEdge).empty());
        ASSERT_TRUE(app.click(row));
        ASSERT_FALSE(app.waitForPicture(kChannelListEdge, [&](const fw::Surface& now) { return now == closed; }).empty())
            << app.screenshot("chosen-" + channel).string();
        mark = app.logMark();
        ASSERT_TRUE(app.click(kChange));
        EXPECT_TRUE(app.waitForStatus(silent, mark, 60s)) << app.screenshot("change-" + channel).string();
        EXPECT_EQ(countStartingWith(second.commands(), "mset rfreq," + channel), 1);
    }
    EXPECT_EQ(countStartingWith(first.commands(), "mset ureset"), 0);
    EXPECT_EQ(countStartingWith(first.commands(), "mset rfreq"), 0);

    // Nothing else is said meanwhile: while the silent remote is asked three more times whether it
    // is there, the line keeps the words.
    // The words as the line shows them once it has settled after the last Change.
    ASSERT_FALSE(app.waitForPicture(kStatusLineArea, [](const fw::Surface& now) { return !WindowSession::isPlain(now); })
                     .empty())
        << app.screenshot("told").string();
    const fw::Surface told = app.waitForStill(kStatusLineArea);
    EXPECT_FALSE(WindowSession::isPlain(told));
    const int asked = second.countCommands("minfo");
    ASSERT_TRUE(waitFor([&] { return second.countCommands("minfo") >= asked + 3; }, 120s));
    EXPECT_TRUE(app.grab(kStatusLineArea) == told) << app.screenshot("words-stay").string();
    ASSERT_TRUE(closeDeviceDialog(app));
    second.watchCommands(nullptr);
    second.peer().dropReplies(0);
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

TEST(DeviceChoiceWindow, anOutcomeTooLongForTheStatusLineShowsWholeUnderThePointerRestingThere)
{
    // A prop of the older generation that refuses the show.
    sim::ZpoiSim poi("ZPOI4_72_v0.44_x", 4096);
    poi.setDeviceName("Poi");
    poi.refuseWrite("E1: Can't write data");
    WindowSession app;
    ASSERT_TRUE(startWithOneGroupShow(app, "show.ksp", 3000));
    poi.plugIn();
    ASSERT_TRUE(waitFor([&] { return countExactly(poi.commands(), "i") > 0; })) << "the prop is read";
    ASSERT_TRUE(openDeviceDialog(app, "u"));
    ASSERT_FALSE(app.waitForPicture(uploadRow(0), [](const fw::Surface& row) { return !WindowSession::isPlain(row); })
                     .empty());
    ASSERT_TRUE(app.click(uploadRowName(0)));
    ASSERT_TRUE(waitFor([&] { return chosenRows(app, 1) == std::vector<bool>{true}; }, 30s, 50ms))
        << app.screenshot("chosen").string();

    // The pointer rests on the status line before the outcome comes.
    const glm::ivec2 resting{60, 790};
    ASSERT_TRUE(app.moveTo(resting));
    const fw::Area above(0, 700, 1280, 777);
    const fw::Surface before = app.grab(above);
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.key("2"));
    const auto outcome = app.waitForStatus("^Upload to Bank 2 failed: .*Can't write data", mark, 60s);
    ASSERT_TRUE(outcome) << app.screenshot("failed").string();
    // A box over the line, wider than the line's 250 points: the whole text.
    int rightmost = -1;
    const fw::Surface shown = app.waitForPicture(above, [&](const fw::Surface& now) {
        rightmost = -1;
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                if (!(now.getPixel({x, y}) == before.getPixel({x, y})))
                    rightmost = std::max(rightmost, x);
        return rightmost > 260;
    });
    EXPECT_FALSE(shown.empty()) << "rightmost change at " << rightmost << " " << app.screenshot("whole").string();
    ASSERT_TRUE(closeDeviceDialog(app));
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
