// The OSC dialog over a real receiver on loopback: its size and title, the one button that
// switches receiving on or off, the port field, the status list and the help page.
#include "ui/DialogFixture.h"

#include "comm/ConfigMessageQueue.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "gui/ConfigStatusIndicator.h"
#include "gui/dialogs/OscDialog.h"
#include "osc/IoPoll.h"
#include "osc/OscReceiver.h"
#include "support/OscTools.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/FormatedPage.h"
#include "ui/ScrollableWindow.h"
#include "ui/TextArrayNumeric.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using Lines = std::vector<std::string>;

// The receiver's completions are handled when step() polls io in the test's own thread, so a test
// that waits for a message has to keep stepping.
class OscDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A port that is free now, so that the test does not depend on what else the machine runs.
        osc->port = test::freeUdpPort();
        dialog = std::make_shared<OscDialog>(osc, OscDialog::makeFormat());
        Dialog::registerOpen(dialog);
        dialog->reopen();
        step();
    }
    void TearDown() override
    {
        dialog.reset();
        DialogFixture::TearDown();
    }

    // A frame: the receiver's completions, then the dialogs' update and draw.
    void step()
    {
        // Polled before the dialogs update, so a message completed now can show in this same
        // frame.
        pollIo(io);
        Dialog::List list = frame();
        Dialog::drawAll(list);
        Draw::flush();
    }
    void click(const UiComponent& component) { clickAt(component.rect.getCenter()); }
    // Press and release go to one copy of the open dialogs and no frame is run, which lets a test
    // look at the state between a click and the frame that follows it.
    void clickAt(vec2 at)
    {
        Dialog::List list = Dialog::openDialogs();
        auto press = test::leftPressAt(int(at.x), int(at.y));
        Dialog::mouseDownAll(list, press);
        auto release = test::releaseAt(int(at.x), int(at.y));
        Dialog::mouseUpAll(list, release);
    }
    void key(int code, char32_t ch = 0)
    {
        Dialog::List list = Dialog::openDialogs();
        fw::KeyEvent event(code, ch, 0, 0);
        Dialog::keyDownAll(list, event);
    }
    // Clicks into the port field, replaces its text by typing and presses Enter.
    void typePort(const std::string& text)
    {
        clickAt(dialog->settings->portField->boxRect().getCenter());
        // End puts the cursor behind the text; the longest port, 65535, has five digits, so six
        // Backspaces empty the field.
        key(fw::key::End);
        for (int i = 0; i < 6; ++i)
            key(fw::key::Backspace);
        // A digit's character code serves as its key code too.
        for (char c : text)
            key(c, static_cast<char32_t>(c));
        key(fw::key::Return);
        step();
    }
    // Oldest first, so back() is the newest message; the status indicator shows them the other way
    // round.
    Lines lines() const
    {
        Lines out;
        for (const auto& line : osc->messageQueue->getLines())
            out.push_back(line.text);
        return out;
    }
    bool enableShown() const { return !dialog->settings->enableButton->hidden; }
    bool disableShown() const { return !dialog->settings->disableButton->hidden; }

    // io comes before the receiver built on it, so it is destroyed after it.
    asio::io_context io;
    std::shared_ptr<OscReceiver> osc = std::make_shared<OscReceiver>(io);
    std::shared_ptr<OscDialog> dialog;
};

TEST_F(OscDialogTest, a700By500ConsoleWithOneOfItsTwoButtons)
{
    EXPECT_EQ(dialog->rect.getSize(), vec2(700, 500));
    EXPECT_EQ(dialog->settingsRect, Rectf(dialog->rect.x1, dialog->rect.y1 + 70, dialog->rect.x2, dialog->rect.y1 + 320));
    // The help area runs from 320 to 480 below the top and is 160 high, less than the page's 410,
    // hence its scroll bar.
    EXPECT_EQ(dialog->helpRect, Rectf(dialog->rect.x1 + 40, dialog->rect.y1 + 320, dialog->rect.x2 - 40, dialog->rect.y2 - 20));
    EXPECT_TRUE(enableShown());
    EXPECT_FALSE(disableShown());
    EXPECT_EQ(dialog->settings->enableButton->rect, dialog->settings->disableButton->rect) << "one place";
    EXPECT_EQ(dialog->settings->statusIndicator->title, "Listening:");
    EXPECT_EQ(dialog->settings->statusIndicator->lineCount, 10);
    EXPECT_FLOAT_EQ(dialog->settings->statusIndicator->rect.getWidth(), 620.0f);

    // The title is drawn above the pages: a dialog without pages still draws it.
    Draw::flush();
    // With the windows taken out and the close button off, what is drawn is the dialog's own: more
    // than the backdrop's two quads means that the title was drawn too. The windows go back before
    // the test ends.
    auto windows = std::move(dialog->windows);
    dialog->showCloseButton = false;
    Draw::resetStats();
    dialog->draw();
    // The backdrop's two rectangles, and the title.
    EXPECT_GT(Draw::getStats().quads, 2);
    dialog->windows = std::move(windows);
}

TEST_F(OscDialogTest, enableSwitchesOnAndTheButtonFollowsOnTheNextFrame)
{
    // Empties the queue, so that the last check sees what this test caused.
    takeStatusMessages();
    click(*dialog->settings->enableButton);
    EXPECT_EQ(lines(), Lines{"OSC on, port: " + std::to_string(osc->port)});
    EXPECT_TRUE(oscStatus);
    EXPECT_TRUE(enableShown()) << "until the next frame";
    step();
    EXPECT_FALSE(enableShown());
    EXPECT_TRUE(disableShown());

    // The list shows what the receiver hears.
    ASSERT_EQ(test::oscSend(static_cast<uint16_t>(osc->port), "/kestrelon/blackout"), 0);
    ASSERT_TRUE(test::waitFor([&] {
        step();
        return !lines().empty() && lines().back() == "Blackout";
    }));
    const auto shown = dialog->settings->statusIndicator->layoutTexts();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Blackout");

    click(*dialog->settings->disableButton);
    step();
    EXPECT_FALSE(oscStatus);
    EXPECT_TRUE(enableShown());
    EXPECT_EQ(lines().back(), "OSC off");
    EXPECT_TRUE(takeStatusMessages().empty()) << "the dialog puts nothing on the status bar";
}

TEST_F(OscDialogTest, aTakenPortLeavesEnableAndSaysThePortIsInUse)
{
    // Holds the port until the test ends, so the receiver cannot bind it.
    asio::ip::udp::socket holder(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), static_cast<uint16_t>(osc->port)));
    takeStatusMessages();
    click(*dialog->settings->enableButton);
    step();
    const std::string port = std::to_string(osc->port);
    // The failure writes two lines in the dialog's list and, checked below, one shorter message
    // for the status bar.
    EXPECT_EQ(lines(), (Lines{"Port " + port + " is in use: OSC could not start", "OSC off"}));
    EXPECT_TRUE(enableShown());
    EXPECT_FALSE(oscStatus);
    const auto said = takeStatusMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "OSC port " + port + " is in use");
}

TEST_F(OscDialogTest, aNewPortRestartsAReceiverThatIsOnAndIsOnlyStoredWhileOff)
{
    const uint16_t first = test::freeUdpPort();
    typePort(std::to_string(first));
    EXPECT_EQ(osc->port, first);
    EXPECT_TRUE(lines().empty()) << "off: only stored";

    click(*dialog->settings->enableButton);
    step();
    const uint16_t next = test::freeUdpPort();
    typePort(std::to_string(next));
    // The port typed while off left no line; typed while on, it stops the receiver ("OSC off") and
    // starts it on the new port.
    EXPECT_EQ(lines(), (Lines{"OSC on, port: " + std::to_string(first), "OSC off",
                              "OSC on, port: " + std::to_string(next)}));
    ASSERT_TRUE(osc->receiver);
    // The socket's own endpoint proves the move; osc->port alone would change without a restart
    // too.
    EXPECT_EQ(osc->receiver->getLocalEndpoint().port(), next);

    // The field holds the port within 1 to 65535.
    click(*dialog->settings->disableButton);
    step();
    // 70000 is above the range and becomes 65535, in the receiver and in the field's text.
    typePort("70000");
    EXPECT_EQ(osc->port, 65535);
    EXPECT_EQ(dialog->settings->portField->getText(), "65535");
}

TEST_F(OscDialogTest, theHelpPageScrollsAndListsTheExamples)
{
    // These are the lines as laid out: the two long start examples wrap, so each takes two
    // entries, broken after "from time" and after "from".
    const Lines expected = {
        "OSC Message examples - inline method:",
        "/kestrelon/ping - sends PING to all RQ devices",
        "/kestrelon/brightness/6 - sets brightness to the 6th level (maximum)",
        "/kestrelon/start/1 - starts show #1 from time 0:00",
        "/kestrelon/stop - stops the running show",
        "/kestrelon/start/2/time/2000/delay/5000/brightness/1 - starts show #2 from time",
        "2000 milliseconds with 5 second countdown timer and the lowest brightness",
        "/kestrelon/standby - activates standby mode on all devices",
        "/kestrelon/blackout - turns off the LEDs on all devices",
        "OSC Message examples - parameter method:",
        "/kestrelon/ping - sends PING to all RQ devices",
        "/kestrelon/brightness <int32:6> - sets brightness to the 6th level (maximum)",
        "/kestrelon/start <int32:1> - starts show #1 from time 0:00",
        "/kestrelon/stop - stops the running show",
        "/kestrelon/start <int32:2><int32:2000><int32:5000><int32:1> - starts show #2 from",
        "time 2000 milliseconds with 5 second countdown timer and the lowest brightness",
        "/kestrelon/standby - activates standby mode on all devices",
        "/kestrelon/blackout - turns off the LEDs on all devices",
    };
    Lines shown;
    for (const auto& line : dialog->help->page->layoutLines())
        if (line.text.find_first_not_of(' ') != std::string::npos)
            shown.push_back(line.text);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(dialog->help->size.y, 410.0f);
    EXPECT_TRUE(dialog->helpWindow->verticalBar.needed);
    EXPECT_EQ(dialog->helpWindow->verticalBar.thickness, 12.0f);

    const float before = dialog->help->contentRect.y1;
    Dialog::List list = Dialog::openDialogs();
    const vec2 over = dialog->helpRect.getCenter();
    // A negative wheel step over the help area moves the page up, so its top gets smaller; the
    // wait allows the movement several frames.
    fw::MouseEvent wheel(ivec2(int(over.x), int(over.y)), fw::MouseEvent::None, 0, -3.0f);
    Dialog::mouseWheelAll(list, wheel);
    ASSERT_TRUE(test::waitFor([&] {
        step();
        return dialog->help->contentRect.y1 < before;
    }));
}

} // namespace
} // namespace ks
