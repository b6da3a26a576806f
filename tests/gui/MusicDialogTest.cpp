// The music files dialog of the main window against a simulated Zuvevu Ziv remote with its file
// store, found by a real device list on a pseudo-terminal; the test posts action 78 the way the
// service page's button does.
#include "GuiFixture.h"

#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "core/ActionIds.h"
#include "core/Developer.h"
#include "core/ViewState.h"
#include "gui/dialogs/MusicContent.h"
#include "gui/dialogs/MusicDialog.h"
#include "sim/RemoteSim.h"
#include "support/FakeSerialDevice.h"
#include "support/PortSandbox.h"
#include "support/RemoteHandshake.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// A test stores files in the simulator first, then calls start() to find and mark the remote, then
// open() for the dialog's content. After that it clicks and runs frames itself, and compares what
// the dialog shows with the commands and files the simulator holds.
class MusicDialogTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that method, so without this check
        // the lines below would run on a fixture that is not set up.
        if (HasFatalFailure())
            return;
        appDataDir = ports.data().appData();
        sim.setState({});
    }

    void TearDown() override
    {
        if (gui)
            gui->cleanup();
        // Open dialogs leave the registry before the gui goes, and the gui goes before the device
        // list it was built over.
        Dialog::clearAll();
        gui.reset();
        list.reset();
        GuiFixture::TearDown();
    }

    // The device list finds the remote, which is marked; the main window is built over it.
    void start()
    {
        sim.plugIn();
        DeviceList::Options options;
        options.makers = fakes.makers();
        // The remote gets its built-in maker, so the real driver talks to the simulator; the other
        // kinds keep the fakes.
        options.makers.remote = DeviceMakers::builtIn().remote;
        // Without polling, devices are found or lost when checkDevices() is called, at a moment
        // the test chooses.
        options.startPolling = false;
        list = std::make_shared<DeviceList>(std::move(options));
        list->checkDevices();
        const auto remotes = list->getRemoteDevices();
        // A failed ASSERT only returns from start(), so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_EQ(remotes.size(), 1u);
        remote = remotes.front();
        ASSERT_TRUE(waitForHandshakes(*list, {remote}));
        // After the handshake the remote may still have queued work; waiting for idle keeps it out
        // of the command log that is cleared at the end.
        ASSERT_TRUE(waitFor([&] { return remote->isIdle(); }, 20s));
        // The dialog works on the marked remote: without a marked one it closes at once, as the
        // last test shows.
        for (const auto& handle : list->getServiceHandles())
            if (handle->getMasterRemote() == remote)
                handle->mark();
        ASSERT_TRUE(list->getMarkedHandle());

        devices = list;
        build();
        sim.clearCommands();
    }

    // The posted action takes effect in the frame that follows. The result is null when the dialog
    // did not stay open, so tests assert it before use.
    std::shared_ptr<MusicContent> open()
    {
        postAction(action::OpenMusic);
        frame();
        return gui->musicDialog->getContent();
    }

    // Frames until `condition` holds.
    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
    {
        // The condition is read after a frame each time, so it sees that frame's work. False means
        // the limit ran out.
        return waitFor([&] {
            frame();
            return condition();
        }, limit);
    }

    // Frames until the remote's queue is empty and nothing arrived at the remote for a while.
    void settleFrames()
    {
        // A round passes when the command count is the same before and after the wait for idle and
        // ten frames of 20 ms, about 200 ms of silence. If the count goes from 4 to 5 in the first
        // round, a second one must start and end at 5. After three rounds it returns without a
        // failure, so the caller's own checks must catch a remote that does not settle.
        for (int i = 0; i < 3; ++i) {
            const size_t seen = sim.commands().size();
            framesUntil([&] { return remote->isIdle(); });
            for (int f = 0; f < 10; ++f) {
                frame();
                std::this_thread::sleep_for(20ms);
            }
            if (sim.commands().size() == seen && remote->isIdle())
                return;
        }
    }

    // Press and release at the centre, cut to whole pixels, with no frame run: effects that need
    // one wait for frame() or settleFrames().
    void click(const std::shared_ptr<UiComponent>& component)
    {
        const vec2 c = component->rect.getCenter();
        press(static_cast<int>(c.x), static_cast<int>(c.y));
        release(static_cast<int>(c.x), static_cast<int>(c.y));
    }

    // The columns are name, size and linked banks, as in "song.mp3", "3", "1,3". An unknown name
    // gives an empty vector, on which at() throws and fails the test.
    std::vector<std::string> rowTexts(const std::shared_ptr<MusicContent>& content, const std::string& name)
    {
        for (const auto& item : content->selector->getItems())
            if (item->getTexts().at(0) == name)
                return item->getTexts();
        return {};
    }

    void select(const std::shared_ptr<MusicContent>& content, const std::string& name)
    {
        const auto items = content->selector->getItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->getTexts().at(0) == name) {
                const Rectf row = content->selector->rowRect(static_cast<int>(i));
                press(static_cast<int>(row.x1 + 20.0f), static_cast<int>(row.getCenter().y));
                release(static_cast<int>(row.x1 + 20.0f), static_cast<int>(row.getCenter().y));
                frame();
                return;
            }
        ADD_FAILURE() << "no row " << name;
    }

    std::shared_ptr<ConfirmDialog> confirmDialog()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->isOpen())
                return c;
        return nullptr;
    }

    static std::shared_ptr<Button> buttonOf(const ConfirmDialog& d, const std::string& label)
    {
        for (const auto& c : d.content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label)
                return b;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the list and the remote are gone before
    // the simulator and the port sandbox.
    PortSandbox ports;
    FakeDeviceMakers fakes;
    sim::RemoteSim sim;
    std::shared_ptr<DeviceList> list;
    std::shared_ptr<RemoteDevice> remote;
};

TEST_F(MusicDialogTest, opensAtItsSizeListsTheMusicAndLinksShows)
{
    sim.putFile("song.mp3", "abc");
    sim.putFile("intro.mp3", "12345");
    sim.putFile("notes.txt", "x");
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    EXPECT_TRUE(gui->musicDialog->isOpen());
    // The dialog is 700 by 510; its window starts 70 below the top (145 + 70 = 215) and ends 10
    // above the bottom (655 - 10 = 645).
    EXPECT_EQ(gui->musicDialog->rect, Rectf(290.0f, 145.0f, 990.0f, 655.0f));
    EXPECT_EQ(gui->musicDialog->windowRect, Rectf(290.0f, 215.0f, 990.0f, 645.0f));
    EXPECT_FALSE(content->audioOnlyBox);
    // notes.txt is left out, so two of the three stored files count; the names come sorted
    // although song.mp3 was stored first.
    ASSERT_TRUE(framesUntil([&] { return content->snapshot->names.size() == 2; }));
    EXPECT_EQ(sim.commands().front(), "pflist");
    EXPECT_EQ(content->snapshot->names, (std::vector<std::string>{"intro.mp3", "song.mp3"}));
    // One more frame lets the rows and the heading catch up with the snapshot.
    frame();
    EXPECT_EQ(content->selector->format.headers.at(0), "Music files ( 2 ):");
    EXPECT_EQ(rowTexts(content, "intro.mp3"), (std::vector<std::string>{"intro.mp3", "5", ""}));

    select(content, "song.mp3");
    EXPECT_EQ(remote->proUploader->fileSystem.getSelectedFilename(), "song.mp3");
    sim.clearCommands();
    // Buttons count from 0 and banks from 1: index 2 sends "psset 3,song.mp3".
    click(content->linkButtons[0]);
    click(content->linkButtons[2]);
    settleFrames();
    const auto sent = sim.commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "psset 1,song.mp3"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "psset 3,song.mp3"), sent.end());
    EXPECT_EQ(rowTexts(content, "song.mp3"), (std::vector<std::string>{"song.mp3", "3", "1,3"}));
    EXPECT_EQ(content->bankNames, (std::vector<std::string>{"song.mp3", "", "song.mp3", ""}));
    EXPECT_FALSE(content->unlinkButtons[0]->hidden);
    EXPECT_TRUE(content->unlinkButtons[1]->hidden);
    EXPECT_FALSE(content->unlinkButtons[2]->hidden);
    EXPECT_TRUE(content->unlinkButtons[3]->hidden);

    sim.clearCommands();
    click(content->unlinkButtons[0]);
    settleFrames();
    // Without a file name the command unlinks the bank. Bank 3 keeps its link, so the row goes
    // from "1,3" to "3".
    EXPECT_EQ(sim.commands().front(), "psset 1");
    EXPECT_TRUE(content->unlinkButtons[0]->hidden);
    EXPECT_EQ(rowTexts(content, "song.mp3").at(2), "3");

    sim.clearCommands();
    click(content->eraseButton);
    settleFrames();
    EXPECT_EQ(sim.commands().front(), "pfrem song.mp3");
    EXPECT_EQ(sim.files().count("song.mp3"), 0u);
    EXPECT_EQ(content->snapshot->names, std::vector<std::string>{"intro.mp3"});
}

TEST_F(MusicDialogTest, withoutMusicNothingIsSelectedAndTheButtonsSendNothing)
{
    sim.putFile("notes.txt", "x");
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    settleFrames();
    EXPECT_EQ(content->selector->format.headers.at(0), "Music files ( 0 ):");
    EXPECT_EQ(remote->proUploader->fileSystem.getSelectedFilename(), "");
    sim.clearCommands();
    click(content->eraseButton);
    click(content->linkButtons[1]);
    settleFrames();
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(MusicDialogTest, formattingWaitsForYes)
{
    sim.putFile("song.mp3", "abc");
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    settleFrames();
    sim.clearCommands();
    click(content->formatButton);
    auto confirm = confirmDialog();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text, "\n    Are you sure you want to delete all files?");
    auto cancel = buttonOf(*confirm, "Cancel");
    ASSERT_TRUE(cancel && buttonOf(*confirm, "Yes"));
    cancel->callbackClick();
    settleFrames();
    EXPECT_EQ(sim.countCommands("pfmt"), 0);

    click(content->formatButton);
    confirm = confirmDialog();
    ASSERT_TRUE(confirm);
    buttonOf(*confirm, "Yes")->callbackClick();
    settleFrames();
    EXPECT_EQ(sim.countCommands("pfmt"), 1);
    EXPECT_TRUE(sim.files().empty());
    EXPECT_TRUE(content->snapshot->names.empty());
}

TEST_F(MusicDialogTest, theProgressBarIsFivePointsPerPercent)
{
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    const vec2 origin = content->contentRect.getUpperLeft();
    const ivec2 lineStart(static_cast<int>(origin.x) + 100, static_cast<int>(origin.y) + 189);
    auto isBlue = [](ColorA8u p) { return p.r == 0 && p.g > 110 && p.g < 130 && p.b > 195 && p.b < 210; };
    auto isLine = [](ColorA8u p) { return p.r >= 55 && p.r <= 57 && p.g == p.r && p.b == p.r; };
    // At 5 pixels per percent, 40 ends the blue 200 right of the start and 100 ends it at 500. The
    // samples lie one pixel to either side of that edge. At 0 there is no blue to sample, at 100
    // no grey line is left.
    for (int percent : {0, 40, 100}) {
        content->percent = percent;
        content->draw();
        const Surface pixels = render();
        const int blueEnd = lineStart.x + 5 * percent;
        if (percent > 0) {
            EXPECT_TRUE(isBlue(pixels.getPixel(ivec2(lineStart.x + 1, lineStart.y)))) << percent;
            EXPECT_TRUE(isBlue(pixels.getPixel(ivec2(blueEnd - 1, lineStart.y)))) << percent;
        }
        if (percent < 100) {
            EXPECT_TRUE(isLine(pixels.getPixel(ivec2(blueEnd + 1, lineStart.y)))) << percent;
        }
    }
}

TEST_F(MusicDialogTest, theDeveloperSwitchListsEveryFileAndOffersAudioOnly)
{
    // Set before the dialog is built: the first test, without the switch, gets no audioOnlyBox.
    Developer::remoteProFilesystem = true;
    sim.putFile("song.mp3", "abc");
    sim.putFile("notes.txt", "x");
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    settleFrames();
    ASSERT_TRUE(content->audioOnlyBox);
    EXPECT_EQ(content->snapshot->names, std::vector<std::string>{"song.mp3"});
    click(content->audioOnlyBox);
    // A single frame has to suffice, with no wait for the remote, so notes.txt must come from the
    // listing already read.
    frame();
    EXPECT_FALSE(remote->proUploader->fileSystem.audioOnly);
    EXPECT_EQ(content->snapshot->names, (std::vector<std::string>{"notes.txt", "song.mp3"}));
}

TEST_F(MusicDialogTest, aNameTheCommandsCannotCarryIsListedButNeverSent)
{
    // The comma separates bank and name in "psset 1,song.mp3", so "psset 1,a,b.mp3" would be
    // ambiguous.
    sim.putFile("a,b.mp3", "abc");
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    settleFrames();
    ASSERT_EQ(content->snapshot->names, std::vector<std::string>{"a,b.mp3"});
    select(content, "a,b.mp3");
    sim.clearCommands();
    click(content->eraseButton);
    click(content->linkButtons[0]);
    settleFrames();
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_EQ(sim.files().count("a,b.mp3"), 1u);
}

TEST_F(MusicDialogTest, aDroppedOrDamagedListingInventsNoFiles)
{
    sim.putFile("song.mp3", "abc");
    sim.putFile("intro.mp3", "12345");
    ASSERT_NO_FATAL_FAILURE(start());
    for (int fault = 0; fault < 2; ++fault) {
        // The first pass loses one reply, the second damages one. The fault is set before open(),
        // so it meets the replies to the new listing.
        if (fault == 0)
            sim.peer().dropReplies(1);
        else
            sim.peer().corruptReplies(1);
        auto content = open();
        ASSERT_TRUE(content);
        settleFrames();
        // A short or empty list passes; a name that the store does not hold fails.
        for (const auto& name : content->snapshot->names)
            EXPECT_EQ(sim.files().count(name), 1u) << name;
        for (const auto& item : content->selector->getItems())
            EXPECT_EQ(item->getTexts().size(), 3u);
        // The dialog closes on this action, so the second pass opens it anew under its own fault.
        postAction(2);
        frame();
        EXPECT_FALSE(gui->musicDialog->isOpen());
    }
}

TEST_F(MusicDialogTest, losingTheRemoteClosesTheDialog)
{
    sim.putFile("song.mp3", "abc");
    ASSERT_NO_FATAL_FAILURE(start());
    auto content = open();
    ASSERT_TRUE(content);
    settleFrames();
    sim.peer().vanish();
    // The port is gone but the list has not looked yet; the dialog has to get through these frames
    // with a remote that no longer answers.
    for (int i = 0; i < 5; ++i)
        frame();
    list->checkDevices();
    ASSERT_TRUE(framesUntil([&] { return !gui->musicDialog->isOpen(); }));
    EXPECT_FALSE(gui->musicDialog->getContent());

    // Reopened without a marked remote, it closes at once and builds nothing.
    postAction(action::OpenMusic);
    frame();
    frame();
    EXPECT_FALSE(gui->musicDialog->isOpen());
    EXPECT_FALSE(gui->musicDialog->getContent());
}

} // namespace
} // namespace ks::test
