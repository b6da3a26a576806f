/*
 * Drives a text field through key and mouse events and checks its text, cursor, focus and the
 * order in which it reports to its owner. RecordingField turns commits and callbacks into strings
 * in one vector, so a test can compare a whole sequence at once. Most tests put a text in, focus
 * the field, place the cursor and only then press keys, since focusing by itself selects the text.
 * The keyboard focus is a process-wide id next to each field's own flag, and the two have to
 * agree. The Tab tests run on three fields that share one focus group.
 */
#include "UiFixture.h"

#include "core/ViewState.h"
#include "ui/TextArray.h"

#include "support/LogCapture.h"

#include "fw/Clipboard.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ks {
namespace {

fw::KeyEvent key(int code, unsigned mods = 0)
{
    return fw::KeyEvent(code, 0, mods, 0);
}

// From 128 up the key code is 0, so the field can know such a key only by its character. Below
// that, code and character are the same number: typed('x') has 120 for both.
fw::KeyEvent typed(char32_t ch)
{
    return fw::KeyEvent(ch < 128 ? static_cast<int>(ch) : 0, ch, 0, 0);
}

// The character is filled in as well, so a field that overlooked the modifier would type the
// letter and fail the test.
fw::KeyEvent ctrl(char c)
{
    return fw::KeyEvent(c, static_cast<char32_t>(c), fw::mods::Cmd, 0);
}

// Writes down what the field tells its owner, in order.
class RecordingField : public TextArray {
public:
    using TextArray::TextArray;

    // Records before calling the base, so the entry holds the text as it stands when the commit
    // begins and comes ahead of whatever the base commit reports.
    void commitText() override
    {
        events.push_back("commit:" + getText());
        TextArray::commitText();
    }
    // Runs after construction, so nothing the constructor does reaches events. The lambdas capture
    // this and are stored in the same object, so they live no longer than the field they write to.
    void listen()
    {
        callbackEnter = [this] { events.push_back("enter"); };
        callbackFinished = [this] { events.push_back("finished"); };
        callbackRevert = [this] { events.push_back("revert"); };
        callbackTextChanged = [this](const std::string& t) { events.push_back("changed:" + t); };
    }
    // Whether the field took the key.
    bool press(fw::KeyEvent event)
    {
        // keyDown marks the event it is given. press() works on its own copy, which lets the const
        // events of a case table be pressed and leaves the caller's event unmarked.
        keyDown(event);
        return event.isHandled();
    }

    std::vector<std::string> events;
};

class TextArrayTest : public test::UiFixture {
protected:
    // The field is shared because TabRingTest hands the same object to its focus group as well.
    std::shared_ptr<RecordingField> makeField(const TextArray::Format& format = TextArray::Format(),
                                              vec2 offset = vec2(0.0f))
    {
        auto field = std::make_shared<RecordingField>(parent, clip, offset, format);
        field->listen();
        return field;
    }

    Rectf parent{0, 0, 600, 200};
    Rectf clip{0, 0, 600, 200};
};

TEST_F(TextArrayTest, editingKeepsTheTypingRulesAndTellsTheOwner)
{
    struct Case {
        const char* name;
        std::string start;
        int maxLength;
        // Selection ends after focus; nullopt keeps the cursor at the end, nothing selected.
        std::optional<std::pair<int, int>> selection;
        // Cases with a selection can leave this at 0: the edit starts from the selection, not from
        // here. Typing x over 2 to 5 puts the cursor at 2 + 1 = 3.
        int cursorAt;
        std::optional<std::string> clipboard;
        std::vector<fw::KeyEvent> keys;
        std::string text;
        int cursor;
        // How many reports the keys cause, which is not the number of edits: Backspace at 0 leaves
        // the text alone and still counts 1.
        int changes;
        std::string clipboardAfter;
    };
    // In the paste case 16 characters meet a limit of 12, so the first four, a to d, are lost and
    // the cursor ends at 12. The pairs 4 to 1 and 5 to 2 are selections made backwards: Delete on
    // 4 to 1 removes "bcd" and leaves the cursor at the smaller end, 1.
    const Case cases[] = {
        {"a character above 128 enters ?", "", 12, {}, 0, {}, {typed(U'é')}, "?", 1, 1, ""},
        {"a character outside the set enters nothing", "ab", 12, {}, 2, {}, {typed('<')}, "ab", 2, 0, ""},
        {"a full field refuses a character", "abcdefghijkl", 12, {}, 12, {}, {typed('x')}, "abcdefghijkl", 12, 0, ""},
        {"a selection is replaced even in a full field", "abcdefghijkl", 12, std::pair{2, 5}, 0, {}, {typed('x')},
         "abxfghijkl", 3, 1, ""},
        {"a paste keeps the last maxLength characters", "", 12, {}, 0, "abcdefghijklmnop", {ctrl('v')},
         "efghijklmnop", 12, 1, "abcdefghijklmnop"},
        {"a paste drops line breaks", "", 12, {}, 0, "a\r\nb", {ctrl('v')}, "ab", 2, 1, "a\r\nb"},
        {"a paste replaces the selection", "hello", 12, std::pair{1, 4}, 0, "XY", {ctrl('v')}, "hXYo", 3, 1, "XY"},
        {"Backspace at 0 removes nothing but reports", "abc", 12, {}, 0, {}, {key(fw::key::Backspace)}, "abc", 0, 1,
         ""},
        {"Delete at the end does nothing", "abc", 12, {}, 3, {}, {key(fw::key::Delete)}, "abc", 3, 0, ""},
        {"Delete removes a selection and reports", "abcdef", 12, std::pair{4, 1}, 0, {}, {key(fw::key::Delete)},
         "aef", 1, 1, ""},
        {"Ctrl+C without selection leaves the clipboard", "abc", 12, {}, 1, "kept", {ctrl('c')}, "abc", 1, 0, "kept"},
        {"Ctrl+C copies the selection", "abcdef", 12, std::pair{1, 3}, 0, "old", {ctrl('c')}, "abcdef", 0, 0, "bc"},
        {"Ctrl+A on an empty field selects nothing, Ctrl+X cuts nothing", "", 12, {}, 0, {},
         {ctrl('a'), ctrl('x'), typed('z')}, "z", 1, 1, ""},
        {"Left collapses a selection to its smaller end", "abcdef", 12, std::pair{5, 2}, 5, {},
         {key(fw::key::Left), typed('x')}, "abxcdef", 3, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, also as an empty string, because the clipboard outlives the
        // field and a case would otherwise start with the text of the one before.
        fw::clipboard::setString(c.clipboard.value_or(""));
        auto field = makeField(TextArray::Format().setMaxLength(c.maxLength));
        field->label.setText(c.start);
        field->focus();
        // Has to follow focus(), which selects the whole text. Placing the cursor drops that
        // selection; with it still there, the full field would replace its text by the x instead
        // of refusing it.
        field->setCursor(c.cursorAt);
        if (c.selection) {
            // Both ends go in unsorted, so the field itself has to cope with a start beyond the
            // end. They are set after setCursor, which would drop them.
            field->selectionStart = c.selection->first;
            field->selectionEnd = c.selection->second;
        }
        // Leaves only what the keys cause to be counted below.
        field->events.clear();
        // A key counts as taken even when it changes nothing, like the refused x or Delete at the
        // end of the text.
        for (const fw::KeyEvent& k : c.keys)
            EXPECT_TRUE(field->press(k));
        EXPECT_EQ(field->getText(), c.text);
        EXPECT_EQ(field->cursor, c.cursor);
        EXPECT_EQ(static_cast<int>(field->events.size()), c.changes);
        // Comparing each entry with the final text works because no case reports more than one
        // change. An entry of another kind, such as a commit, fails here too.
        for (const std::string& e : field->events)
            EXPECT_EQ(e, "changed:" + c.text);
        EXPECT_EQ(fw::clipboard::getString(), c.clipboardAfter);
    }
}

TEST_F(TextArrayTest, keysWithCmdOrCtrlAreNeverTypedAndThoseTheFieldHasNoUseForGoToTheShortcuts)
{
    auto field = makeField();
    field->label.setText("10");
    field->focus();
    field->setCursor(2);
    for (unsigned mods : {fw::mods::Cmd, fw::mods::Ctrl, fw::mods::Cmd | fw::mods::Shift}) {
        SCOPED_TRACE(mods);
        // Each of these events carries the character '3', so a field that looked at the character
        // alone would turn "10" into "103". The digit is tried from the main row and from the
        // keypad, whose codes differ.
        for (int code : std::vector<int>{'3', 's', fw::key::Kp0 + 3, fw::key::F1}) {
            SCOPED_TRACE(code);
            EXPECT_FALSE(field->press(fw::KeyEvent(code, '3', mods, 0))) << "left to the application";
            EXPECT_EQ(field->getText(), "10");
        }
        // The field's own keys, and cut and undo, which have no text form here, stay in it.
        for (int code : std::vector<int>{'x', 'z', 'y', fw::key::Left, fw::key::Backspace}) {
            SCOPED_TRACE(code);
            // The key before may have moved the cursor, so each one starts from the same place.
            field->setCursor(2);
            EXPECT_TRUE(field->press(fw::KeyEvent(code, static_cast<char32_t>(code), mods, 0)));
        }
        // Backspace and the undo keys can edit the text; the next modifier has to start from "10"
        // again.
        field->label.setText("10");
    }
    EXPECT_TRUE(field->focused);
    field->setCursor(2);
    // The same digit without a modifier is typed, which shows that the refusals above came from
    // the modifiers and not from a field that takes no input.
    EXPECT_TRUE(field->press(typed('3')));
    EXPECT_EQ(field->getText(), "103");
}

TEST_F(TextArrayTest, aPasteLogsTheLengthNeverTheContent)
{
    auto field = makeField();
    field->focus();
    fw::clipboard::setString("hunter42");
    // Capturing starts after the clipboard is filled, so the log holds what the paste writes and
    // nothing from the set-up.
    test::LogCapture log;
    field->press(ctrl('v'));
    EXPECT_EQ(field->getText(), "hunter42");
    EXPECT_TRUE(log.contains("Pasting text from clipboard."));
    EXPECT_TRUE(log.contains("holds 8 bytes"));
    EXPECT_FALSE(log.contains("hunter42"));
}

TEST_F(TextArrayTest, enterOnAnEmptyFieldPutsTheDefaultThenCommits)
{
    auto field = makeField(TextArray::Format().setDefaultText("0"));
    field->focus();
    field->press(key(fw::key::Return));
    // The owner hears of Enter first. The default is already in place when commitText runs, as
    // "commit:0" shows, and finished closes the sequence. Putting in the default causes no changed
    // entry.
    EXPECT_EQ(field->events, (std::vector<std::string>{"enter", "commit:0", "finished"}));
    EXPECT_EQ(field->getText(), "0");
    EXPECT_FALSE(field->focused);
    EXPECT_TRUE(field->wasChanged);
}

TEST_F(TextArrayTest, escapeRestoresTheTextOfTheMomentOfFocus)
{
    auto field = makeField();
    field->label.setText("name");
    field->focus();
    // End drops the selection made by focus(). Without it the 's' would replace "name" instead of
    // making "names".
    field->press(key(fw::key::End));
    field->press(typed('s'));
    field->events.clear();
    field->press(key(fw::key::Escape));
    // Escape neither commits nor reports finished: an owner that waits for finished alone would
    // miss this way of leaving the field.
    EXPECT_EQ(field->events, (std::vector<std::string>{"revert", "changed:name"}));
    EXPECT_EQ(field->getText(), "name");
    EXPECT_FALSE(field->focused);
    EXPECT_FALSE(field->wasChanged);
}

TEST_F(TextArrayTest, aClickOnTheCaptionUnfocusesAndASecondClickOnlyMovesTheCursor)
{
    auto field = makeField(TextArray::Format().setText("Name:").setSize(vec2(100, 20)));
    // The last click goes to x = 3 and must hit the caption, so the test stops here if the caption
    // is too narrow.
    ASSERT_GT(field->captionWidth, 10.0f);
    // Into the box: focus without selecting, cursor where clicked.
    fw::MouseEvent intoBox = test::leftPressAt(static_cast<int>(field->fieldOrigin.x) + 50, 10);
    field->mouseDown(intoBox);
    EXPECT_TRUE(intoBox.isHandled());
    ASSERT_TRUE(field->focused);
    EXPECT_EQ(focusedId, field->focusId);
    field->press(typed('a'));
    // Two points into the box lies before the middle of the "a", so the nearest boundary is 0 and
    // the cursor moves back from 1.
    fw::MouseEvent again = test::leftPressAt(static_cast<int>(field->fieldOrigin.x) + 2, 10);
    field->mouseDown(again);
    EXPECT_TRUE(field->focused);
    EXPECT_EQ(field->cursor, 0);

    fw::MouseEvent onCaption = test::leftPressAt(3, 10);
    field->mouseDown(onCaption);
    // The press ends the editing but stays unhandled, so other components can still react to it.
    EXPECT_FALSE(onCaption.isHandled());
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(field->events.back(), "finished");
    EXPECT_TRUE(field->wasChanged);
    // The field's own flag falls with the press; the process-wide id has to be free by the next
    // update.
    field->update();
    EXPECT_EQ(focusedId, -1);
}

class TabRingTest : public TextArrayTest {
protected:
    void SetUp() override
    {
        TextArrayTest::SetUp();
        group = std::make_shared<FocusGroup>();
        const TextArray::Format format = TextArray::Format().setFocusGroup(group).setSize(vec2(60, 20));
        for (int i = 0; i < 3; ++i) {
            // The link is made in both directions: the format gives the field its group, and add()
            // gives the group the field.
            fields.push_back(makeField(format, vec2(0, 30.0f * i)));
            group->add(fields.back());
        }
    }

    // Looks at the flag of every field instead of trusting focusedId, so it also finds two focused
    // fields or a flag that disagrees with the id. Returns -1 when no field is focused. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    int focusedIndex() const
    {
        int found = -1;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]->focused) {
                EXPECT_EQ(found, -1) << "two fields focused";
                found = static_cast<int>(i);
            }
        }
        if (found >= 0) {
            EXPECT_EQ(focusedId, fields[static_cast<size_t>(found)]->focusId);
        }
        return found;
    }

    // Counts from the creation of the field, as the ring tests do not clear events.
    int finishedCount(size_t i) const
    {
        int n = 0;
        for (const auto& e : fields[i]->events)
            n += e == "finished";
        return n;
    }

    std::shared_ptr<FocusGroup> group;
    std::vector<std::shared_ptr<RecordingField>> fields;
};

TEST_F(TabRingTest, tabWrapsBothWaysAndLeavesEachFieldOnce)
{
    fields[2]->focus();
    fields[2]->press(typed('x'));
    fields[2]->press(key(fw::key::Tab));
    EXPECT_EQ(focusedIndex(), 0);
    EXPECT_EQ(finishedCount(2), 1);
    // Leaving by Tab commits the typed text, and moving the focus on must not commit it a second
    // time.
    EXPECT_EQ(std::count(fields[2]->events.begin(), fields[2]->events.end(), "commit:x"), 1);

    fields[0]->press(key(fw::key::Tab, fw::mods::Shift));
    EXPECT_EQ(focusedIndex(), 2);
    EXPECT_EQ(finishedCount(0), 1);
    // The focus moved in selects the whole text for typing over it.
    EXPECT_EQ(fields[2]->selectionStart, 0);
    EXPECT_EQ(fields[2]->selectionEnd, 1);
}

TEST_F(TabRingTest, tabPassesOverDisabledAndHiddenMembers)
{
    fields[1]->setEnabled(false);
    fields[0]->focus();
    fields[0]->press(key(fw::key::Tab));
    EXPECT_EQ(focusedIndex(), 2);

    // With field 1 disabled and field 0 hidden, field 2 is the only member left that can take the
    // focus.
    fields[0]->hide();
    fields[2]->press(key(fw::key::Tab));
    // Nobody else can take it: the focus comes back to the field it left.
    EXPECT_EQ(focusedIndex(), 2);
    // The field is still left once on the way round, so its owner hears finished although the
    // focus returns to it.
    EXPECT_EQ(finishedCount(2), 1);
}

TEST_F(TabRingTest, aDisabledFieldTakesNoKeys)
{
    fields[1]->focus();
    // Disabled while it holds the focus: being focused is not enough to take a key, and the key
    // has to stay unhandled.
    fields[1]->setEnabled(false);
    fw::KeyEvent k = typed('q');
    fields[1]->keyDown(k);
    EXPECT_FALSE(k.isHandled());
    EXPECT_EQ(fields[1]->getText(), "");
}

TEST_F(TextArrayTest, tabInAFieldOutsideItsGroupJustLeavesFocus)
{
    auto field = makeField();
    field->focus();
    field->press(key(fw::key::Tab));
    EXPECT_FALSE(field->focused);
    // There is no commit entry because nothing was typed, unlike the "x" in the ring, which Tab
    // does commit.
    EXPECT_EQ(field->events, (std::vector<std::string>{"finished"}));
}

TEST_F(TextArrayTest, aFieldDestroyedWhileFocusedGivesUpTheFocus)
{
    auto other = makeField();
    {
        auto field = makeField();
        field->focus();
        ASSERT_EQ(focusedId, field->focusId);
    }
    EXPECT_EQ(focusedId, -1) << "no key is kept for a field that is gone";
    // Only the holder's own destruction gives it up.
    other->focus();
    // This temporary field never had the focus. Setting the id to -1 on every destruction would
    // take the focus away from other.
    makeField().reset();
    EXPECT_EQ(focusedId, other->focusId);
}

TEST_F(TextArrayTest, aLongTextWidensTheBoxAndUniqueValuesShowWhileNotFocused)
{
    auto field = makeField(TextArray::Format().setSize(vec2(40, 20)).setMaxLength(40).addUniqueValue("-1", "auto"));
    const float narrow = field->rect.getWidth();
    EXPECT_FLOAT_EQ(narrow, 40.0f);
    field->setText("a rather long name");
    // The box is as wide as the text plus 6, once that is more than the 40 asked for.
    EXPECT_FLOAT_EQ(field->fieldRect.getWidth(), field->label.size.x + 6.0f);
    EXPECT_GT(field->rect.getWidth(), narrow);

    field->setText("-1");
    EXPECT_EQ(field->getDisplayLabel().text, "auto");
    // While editing, the stored text is shown in place of its substitute, so the user changes what
    // is really there.
    field->focus();
    EXPECT_EQ(field->getDisplayLabel().text, "-1");
}

TEST_F(TextArrayTest, theCaretBlinksThroughTheSharedCounter)
{
    auto field = makeField();
    field->focus();
    field->update();
    // Uses up the redraw caused by focusing. The second update then shows that a caret that has
    // not blinked asks for no redraw.
    field->newRender();
    field->update();
    EXPECT_FALSE(field->newRender());
    const bool start = blinkOn;
    int ticks = 0;
    // The limit of 40 ends the loop if the counter never flips, and the check for at most 20 then
    // fails instead of the test hanging.
    while (blinkOn == start && ticks < 40) {
        tickBlink();
        ++ticks;
    }
    EXPECT_LE(ticks, 20);
    field->update();
    EXPECT_TRUE(field->newRender());

    blinkOn = false;
    // The field is empty, so the cursor cannot move, yet the key makes the caret visible at once
    // and restarts the count at 1.
    field->press(key(fw::key::Left, fw::mods::Shift));
    EXPECT_TRUE(blinkOn);
    EXPECT_EQ(blinkCounter, 1);
}

TEST_F(TextArrayTest, theClearButtonRestoresTheSavedText)
{
    TextArray::Format format = TextArray::Format().setSize(vec2(120, 24));
    format.icon = test::solidTexture({255, 255, 255, 255});
    auto field = makeField(format);
    field->focus();
    field->press(typed('a'));
    field->press(typed('b'));
    ASSERT_TRUE(field->hasClearButton());
    const Rectf square = field->clearButtonRect();
    fw::MouseEvent press = test::leftPressAt(static_cast<int>(square.getCenter().x), static_cast<int>(square.getCenter().y));
    field->mouseDown(press);
    // The saved text is the one from the moment of focus, here empty, so both letters go and not
    // just the last one. The press also ends the editing.
    EXPECT_EQ(field->getText(), "");
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(field->events.back(), "changed:");
}

TEST_F(TextArrayTest, theIndexUnderTheMouseIsTheNearestBoundary)
{
    auto field = makeField(TextArray::Format().setMaxLength(40));
    field->setText("ab cd");
    // Left of the text the index stops at 0, and beyond its end at 5, the length of "ab cd". In
    // between the nearest boundary wins, so 0.4 to the right of boundary 3 is still 3.
    const float x0 = field->textPosition.x;
    EXPECT_EQ(field->indexAt(x0 - 30), 0);
    EXPECT_EQ(field->indexAt(field->charX(3) + 0.4f), 3);
    EXPECT_EQ(field->indexAt(x0 + 500), 5);
    // A click just right of the space lands after it: it is measured as wide as "!".
    EXPECT_EQ(field->indexAt(field->charX(2) + TextArray::measureText("!").x - 0.5f), 3);
}

TEST_F(TextArrayTest, aFocusedFieldShowsItsSelectionAndAnUnfocusedOneItsPlaceholder)
{
    setTarget(ivec2(200, 40));
    auto field = makeField(TextArray::Format().setSize(vec2(150, 30)).setPlaceholder("name"));
    auto countSelection = [this] {
        const Surface px = render();
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) {
                const ColorA8u c = px.getPixel({x, y});
                // Only exact matches count. Pixels where a letter is blended over the selection
                // are left out, which is why the test asks for more than 100 and not for an exact
                // area.
                n += c.r == 0 && c.g == 122 && c.b == 203;
            }
        return n;
    };
    field->draw();
    EXPECT_EQ(countSelection(), 0);
    field->setText("abcdef");
    field->focus();
    // The blink state is shared by the process; setting it keeps the picture independent of
    // earlier tests.
    blinkOn = true;
    field->draw();
    EXPECT_GT(countSelection(), 100);
}

} // namespace
} // namespace ks
