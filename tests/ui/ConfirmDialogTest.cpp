/*
 * Exercises the ready-made dialogs: confirmation, information, alert and password entry. A show
 * function puts a dialog on the open list, frame() returns the list to send events to, and presses
 * and keys go through Dialog's static functions as they would in the application. Counters
 * captured by the callbacks reveal whether an action ran and how often. The later tests compare
 * rendered pixels, captured log lines and observed text to check what the dialogs reveal and how
 * they lay out a message.
 */
#include "DialogFixture.h"

#include "core/Actions.h"
#include "draw/Draw.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"
#include "support/LogCapture.h"

#include "fw/Clipboard.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

using test::keyPress;

class ConfirmDialogTest : public test::DialogFixture {
protected:
    // The open list is newest first, so the front is the dialog just shown. The cast gives null if
    // that is some other kind of dialog.
    std::shared_ptr<ConfirmDialog> newest() { return std::dynamic_pointer_cast<ConfirmDialog>(listed().front()); }

    static std::vector<std::shared_ptr<Button>> buttons(const ConfirmDialog& d)
    {
        std::vector<std::shared_ptr<Button>> out;
        for (const auto& c : d.content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c))
                out.push_back(b);
        return out;
    }

    // Finds a button by its exact label and gives null when there is none. Callers that use the
    // result directly rely on the label being present.
    static std::shared_ptr<Button> button(const ConfirmDialog& d, const std::string& label)
    {
        for (const auto& b : buttons(d))
            if (b->label.text == label)
                return b;
        return nullptr;
    }

    // Sends the press through the whole list rather than to the button, so the dialog's own
    // handling of presses is part of what is tested.
    static void pressOn(Dialog::List& list, const Rectf& r)
    {
        auto press = test::leftPressAt(static_cast<int>(r.getCenter().x), static_cast<int>(r.getCenter().y));
        Dialog::mouseDownAll(list, press);
    }

    // Sends one key press per char, with the same value as key code and character. The text goes
    // wherever the keyboard focus is, so a field has to be focused first.
    static void type(Dialog::List& list, const std::string& text)
    {
        for (char c : text) {
            auto e = keyPress(c, 0, static_cast<char32_t>(c));
            Dialog::keyDownAll(list, e);
        }
    }
};

TEST_F(ConfirmDialogTest, cancelIsRightmostAndOnlyEnterOrTheButtonRunTheAction)
{
    // Counts across the whole test: it stays 0 through the ways of cancelling, becomes 1 with
    // Enter and 2 with the button.
    int runs = 0;
    ConfirmDialog::showConfirm("Delete?", "Delete", [&] { ++runs; });
    auto d = newest();
    auto cancel = button(*d, "Cancel");
    auto confirm = button(*d, "Delete");
    ASSERT_TRUE(cancel && confirm);
    EXPECT_GT(cancel->rect.x1, confirm->rect.x2);
    EXPECT_EQ(cancel->rect.x2, d->rect.x2 - 20);
    EXPECT_EQ(cancel->rect.y2, d->rect.y2 - 20);
    EXPECT_FALSE(d->showCloseButton);

    // Each way of closing without a button, on a fresh dialog.
    const std::vector<std::function<void(Dialog::List&)>> closers = {
        [](Dialog::List& l) { auto e = keyPress(fw::key::Escape); Dialog::keyDownAll(l, e); },
        [](Dialog::List& l) { auto e = test::leftPressAt(3, 3); Dialog::mouseDownAll(l, e); },
        [](Dialog::List& l) { postAction(2); Dialog::updateAll(l); },
        [&](Dialog::List& l) { pressOn(l, button(*newest(), "Cancel")->rect); },
    };
    for (size_t i = 0; i < closers.size(); ++i) {
        // Dropping the previous dialog leaves one on the list, so both newest() and the list's
        // front mean the dialog shown in this round.
        Dialog::clearAll();
        ConfirmDialog::showConfirm("Delete?", "Delete", [&] { ++runs; });
        auto list = frame();
        closers[i](list);
        EXPECT_FALSE(list.front()->isOpen()) << i;
        EXPECT_EQ(runs, 0) << i;
    }

    Dialog::clearAll();
    ConfirmDialog::showConfirm("Delete?", "Delete", [&] { ++runs; });
    auto list = frame();
    // Return with Shift held does not count as confirming; the dialog stays open and the action
    // waits.
    auto withShift = keyPress(fw::key::Return, fw::mods::Shift);
    Dialog::keyDownAll(list, withShift);
    EXPECT_TRUE(list.front()->isOpen());
    EXPECT_EQ(runs, 0);
    auto enter = keyPress(fw::key::Return);
    Dialog::keyDownAll(list, enter);
    // The list still holds the closed dialog, as it was taken before the first Enter. A repeated
    // key in the same frame must not run the action a second time.
    auto again = keyPress(fw::key::Return);
    Dialog::keyDownAll(list, again);
    EXPECT_FALSE(list.front()->isOpen());
    EXPECT_EQ(runs, 1);

    Dialog::clearAll();
    ConfirmDialog::showConfirm("Delete?", "Delete", [&] { ++runs; });
    list = frame();
    pressOn(list, button(*newest(), "Delete")->rect);
    EXPECT_EQ(runs, 2);
    // The next frame removes the closed dialog from the list, so nothing is left to receive
    // events.
    EXPECT_TRUE(frame().empty());
}

TEST_F(ConfirmDialogTest, anActionOpeningAnotherDialogFindsTheFirstClosed)
{
    std::shared_ptr<ConfirmDialog> first;
    // Starts as true so the test also fails if the action does not run at all.
    bool firstOpenDuringAction = true;
    ConfirmDialog::showConfirm("Erase?", "Erase", [&] {
        firstOpenDuringAction = first->isOpen();
        ConfirmDialog::showAlert("Erased");
    });
    // The action captures this variable by reference, so it can be filled in after showConfirm()
    // returns; it is read later, when Enter runs the action.
    first = newest();
    auto list = frame();
    auto enter = keyPress(fw::key::Return);
    Dialog::keyDownAll(list, enter);
    EXPECT_FALSE(firstOpenDuringAction);
    // The second takes events from the next frame on.
    list = frame();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list.front(), first);
    EXPECT_TRUE(list.front()->isOpen());
}

TEST_F(ConfirmDialogTest, infoIgnoresPressesOutsideAndHasNoCloseButton)
{
    ConfirmDialog::showInfo("Saved");
    auto list = frame();
    EXPECT_FALSE(newest()->showCloseButton);
    auto press = test::leftPressAt(3, 3);
    Dialog::mouseDownAll(list, press);
    // The press is used up even though the dialog stays open, so nothing behind it can react.
    EXPECT_TRUE(press.isHandled());
    EXPECT_TRUE(list.front()->isOpen());
    auto enter = keyPress(fw::key::Return);
    Dialog::keyDownAll(list, enter);
    EXPECT_FALSE(list.front()->isOpen());
}

TEST_F(ConfirmDialogTest, passwordChecksTheTypedTextByteForByte)
{
    int matches = 0;
    // The two escaped bytes are one UTF-8 character, which makes the expected text 6 characters
    // but 7 bytes long.
    ConfirmDialog::showSetPassword("Service password", "s3cr\xc3\xa9t", [&] { ++matches; });
    auto d = newest();
    auto list = frame();
    ASSERT_TRUE(d->passwordField);
    auto& field = *d->passwordField;

    // A wrong entry empties the field and leaves the dialog open; so does a near miss.
    for (const std::string wrong : {"abc", "s3cr"}) {
        // Without focus the typed keys would not reach the field, so it is taken again for each
        // attempt.
        field.takeFocus();
        type(list, wrong);
        EXPECT_EQ(field.getText(), wrong);
        auto enter = keyPress(fw::key::Return);
        Dialog::keyDownAll(list, enter);
        EXPECT_EQ(field.getText(), "");
        EXPECT_TRUE(d->isOpen());
    }
    EXPECT_EQ(matches, 0);

    // The field types only allowed characters, so the byte comparison is shown with setText.
    field.takeFocus();
    field.setText("s3cr\xc3\xa9t");
    auto enter = keyPress(fw::key::Return);
    Dialog::keyDownAll(list, enter);
    EXPECT_EQ(matches, 1);
    EXPECT_FALSE(d->isOpen());
    // Closed, the dialog holds no password.
    EXPECT_EQ(field.getText(), "");
    // Both copies are emptied on closing, the typed text and the expected one. The test still
    // holds the dialog, so being released cannot be what clears them.
    EXPECT_EQ(d->expectedText, "");
}

TEST_F(ConfirmDialogTest, okWhileTheFieldHasTheKeyboardChecksTheTextTypedSoFar)
{
    int matches = 0;
    ConfirmDialog::showSetPassword("Password", "open42", [&] { ++matches; });
    auto d = newest();
    auto list = frame();
    auto field = d->passwordField;
    // Focus comes from a real press just inside the box here, not from takeFocus(), so the press
    // on Ok follows the same path as for a user.
    auto fieldPress = test::leftPressAt(static_cast<int>(field->boxRect().x1) + 3,
                                        static_cast<int>(field->boxRect().getCenter().y));
    Dialog::mouseDownAll(list, fieldPress);
    ASSERT_TRUE(field->focused);
    type(list, "open42");
    ASSERT_TRUE(field->focused);
    pressOn(list, button(*d, "Ok")->rect);
    // The press on Ok has to take up the text still being edited before the comparison; a
    // comparison with the older, empty text would leave the count at 0.
    EXPECT_EQ(matches, 1);
    EXPECT_FALSE(d->isOpen());
}

TEST_F(ConfirmDialogTest, passwordFieldDrawsNoTypedCharacterAndCopiesNothing)
{
    auto masked = TextArray::Format().setMasked(true).setSize(vec2(60, 20));
    auto plain = TextArray::Format().setSize(vec2(60, 20));
    Rectf area(0, 0, 64, 64);
    TextArray secret(area, area, vec2(0), masked);
    TextArray stars(area, area, vec2(0), plain);
    // Four hidden characters must look exactly like four asterisks in an ordinary field of the
    // same format, so an image shows no more than the length.
    secret.setText("Zx9Q");
    stars.setText("****");
    secret.layoutText();
    stars.layoutText();

    secret.draw();
    const Surface shownSecret = render();
    // A fresh target keeps the first field's pixels out of the second image.
    setTarget(ivec2(64, 64));
    stars.draw();
    const Surface shownStars = render();
    ASSERT_EQ(shownSecret.getSize(), shownStars.getSize());
    // Two blank images would also be equal, so bright pixels are counted to prove that something
    // was drawn.
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(shownSecret.getPixel(ivec2(x, y)), shownStars.getPixel(ivec2(x, y))) << x << ", " << y;
            lit += shownSecret.getPixel(ivec2(x, y)).r > 200;
        }
    EXPECT_GT(lit, 0);

    // A known clipboard value makes an unwanted copy visible. The text is focused and selected
    // first, so that the copy key would have something to take.
    fw::clipboard::setString("before");
    secret.takeFocus();
    secret.selectAll();
    auto copy = fw::KeyEvent('c', U'c', fw::mods::Cmd, 0);
    secret.keyDown(copy);
    EXPECT_EQ(fw::clipboard::getString(), "before");
}

// A long message wraps between the margins and the dialog grows to hold it above its button;
// each line lies wholly inside the dialog, and every word of the message is drawn.
TEST_F(ConfirmDialogTest, eachOpenLogsTheMessageAndTheButtons)
{
    // Capturing has to start before the dialogs are shown, as the message is logged on opening.
    test::LogCapture log;
    ConfirmDialog::confirmFormatDevice([] {});
    EXPECT_EQ(log.count("Asked: Are you sure you want to format this device? It may take up to one minute. "
                        "[Cancel|Format]"),
              1);
    ConfirmDialog::showSetPassword("Service password", "secret", [] {});
    EXPECT_EQ(log.count("Asked: Service password [Cancel|Ok]"), 1);
    // The expected password must stay out of the log, although the dialog's message and buttons
    // are written there.
    EXPECT_FALSE(log.contains("secret"));
    ConfirmDialog::showAlert("Saved.");
    EXPECT_EQ(log.count("Asked: Saved. [Ok]"), 1);
}

TEST_F(ConfirmDialogTest, aLongMessageWrapsInsideTheDialog)
{
    const std::string text = "The project archive show.ksp is damaged: its entry images/sunrise.png cannot be "
                             "read, so the show cannot be loaded. A backup of the file may still open.";
    ConfirmDialog::showAlert(text);
    auto d = newest();
    Dialog::List list = frame();
    std::vector<std::pair<std::string, Rectf>> drawn;
    Draw::setTextObserver([&](const std::string& t, const Rectf& bounds) { drawn.emplace_back(t, bounds); });
    Dialog::drawAll(list);
    // The observer refers to a local vector, so it has to be removed before this test ends and
    // other code draws.
    Draw::setTextObserver({});
    std::string words;
    for (const auto& [t, bounds] : drawn) {
        if (t == "Ok")
            continue;
        SCOPED_TRACE(t);
        // The margin check allows one pixel for the rounding of glyph bounds.
        EXPECT_GE(bounds.x1, d->rect.x1 + d->margin - 1.0f);
        EXPECT_LE(bounds.x2, d->rect.x2 - d->margin + 1.0f);
        EXPECT_LT(bounds.y2, button(*d, "Ok")->rect.y1);
        words += t;
    }
    std::string expected = text;
    // Wrapping may turn a space into a line break or drop it, so both are removed before
    // comparing. What remains shows that no word was lost, repeated or reordered.
    std::erase(expected, ' ');
    std::erase(words, ' ');
    std::erase(words, '\n');
    EXPECT_EQ(words, expected);
    EXPECT_GT(d->rect.getHeight(), 150.0f);
}

} // namespace
} // namespace ks
