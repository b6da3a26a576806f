/*
 * Sends synthetic mouse and key events to a FilterDialog of five rows and checks which rows end up
 * checked, which alert refuses a confirm and what the result callback receives. Every test starts
 * with open(), which refreshes `list` from a new frame; clickRow() and key() deliver through that
 * list, so they act on the dialog opened last. The callback registered there appends to `results`
 * and notes whether the dialog was still open at that moment. A test that opens a second dialog
 * calls Dialog::clearAll() first.
 */
#include "DialogFixture.h"

#include "ui/CheckBox.h"
#include "ui/ConfirmDialog.h"
#include "ui/FilterDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

using test::keyPress;

class FilterDialogTest : public test::DialogFixture {
protected:
    // Rows "Group 1" to "Group 5", unchecked, shown, one frame run.
    std::shared_ptr<FilterDialog> open(bool showName)
    {
        FilterDialog::Format format;
        format.title = "Create View";
        format.showName = showName;
        format.nameLabel = "Name:";
        auto d = std::make_shared<FilterDialog>(format);
        for (int i = 1; i <= 5; ++i)
            d->addItem("Group " + std::to_string(i), false);
        // Captures a raw pointer, because a shared_ptr inside a callback the dialog keeps would
        // make the dialog own itself.
        d->addResultCallback([this, raw = d.get()](FilterResult r) {
            results.push_back(r);
            openDuringCallback = raw->isOpen();
        });
        d->show();
        // Taken after show(), so the list holds this dialog and not the one from an earlier
        // open().
        list = frame();
        return d;
    }

    // Row n counted from 1, pressed on its label.
    void clickRow(FilterDialog& d, int n, bool shift = false)
    {
        // Row 1 is component 0. at() throws for a row that isn't there, and n = 0 wraps to a huge
        // index and throws as well.
        auto box = std::dynamic_pointer_cast<CheckBox>(d.listContent->components.at(static_cast<size_t>(n - 1)));
        ASSERT_TRUE(box);
        const vec2 at(box->rect.x2 - 3.0f, box->rect.getCenter().y);
        // Shift goes with the press only; the release carries no modifiers, as the button is up by
        // then.
        fw::MouseEvent press(ivec2(at), fw::MouseEvent::Left, fw::mods::LeftDown | (shift ? fw::mods::Shift : 0u));
        Dialog::mouseDownAll(list, press);
        fw::MouseEvent release(ivec2(at), fw::MouseEvent::Left, 0);
        Dialog::mouseUpAll(list, release);
    }

    void key(int code, char32_t ch = 0)
    {
        auto e = keyPress(code, 0, ch);
        Dialog::keyDownAll(list, e);
    }

    void type(const std::string& text)
    {
        // Each character serves as key code and as typed text, which suits plain ASCII: a negative
        // char would widen to a huge char32_t.
        for (char c : text)
            key(c, static_cast<char32_t>(c));
    }

    static std::string checkedRows(const FilterDialog& d)
    {
        // Row numbers counted from 1 and joined without a separator, so rows 2 and 4 give "24".
        // This stays unambiguous up to nine rows.
        std::string s;
        for (size_t i = 0; i < d.items.size(); ++i)
            if (d.items[i].checked)
                s += std::to_string(i + 1);
        return s;
    }

    // The text of the alert on top, empty when none is.
    static std::string alert()
    {
        // Needs at least one listed dialog, since front() has no answer for an empty list. The
        // cast gives null when the top one is not a ConfirmDialog.
        auto top = std::dynamic_pointer_cast<ConfirmDialog>(listed().front());
        return top && top->isOpen() ? top->text : "";
    }

    Dialog::List list;
    std::vector<FilterResult> results;
    bool openDuringCallback = false;
};

TEST_F(FilterDialogTest, confirmsAreRefusedWithoutANameFirstThenWithoutARow)
{
    auto d = open(true);
    ASSERT_TRUE(d->nameField->focused) << "the name field is ready for typing";

    key(fw::key::Return);
    EXPECT_EQ(alert(), "Name is empty\n\nPlease provide a filter name.");
    EXPECT_TRUE(d->isOpen());

    // Drops the first alert together with its dialog, so that alert() below can't read the old
    // message.
    Dialog::clearAll();
    d = open(true);
    type("Stage");
    key(fw::key::Return);
    EXPECT_EQ(alert(), "Nothing selected\n\nPlease select at least one track.");
    EXPECT_TRUE(d->isOpen());
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(d->nameField->focused);
    EXPECT_EQ(d->nameField->getText(), "Stage") << "a refused confirm keeps the typed name";
}

TEST_F(FilterDialogTest, shiftClicksCheckOrClearTheRangeFromTheLastPlainClick)
{
    auto d = open(false);
    clickRow(*d, 2);
    // Row 2 stays the anchor for both shift clicks: the first checks 2 to 5, the second puts 4 and
    // 5 back and keeps 2 to 3.
    clickRow(*d, 5, true);
    EXPECT_EQ(checkedRows(*d), "2345");
    clickRow(*d, 3, true);
    EXPECT_EQ(checkedRows(*d), "23") << "the previous range is undone first";

    Dialog::clearAll();
    d = open(false);
    EXPECT_FALSE(d->selectAllButton->hidden);
    EXPECT_TRUE(d->deselectAllButton->hidden);
    auto press = test::leftPressAt(static_cast<int>(d->selectAllButton->rect.getCenter().x),
                                   static_cast<int>(d->selectAllButton->rect.getCenter().y));
    Dialog::mouseDownAll(list, press);
    EXPECT_EQ(checkedRows(*d), "12345");
    EXPECT_TRUE(d->selectAllButton->hidden);
    EXPECT_FALSE(d->deselectAllButton->hidden);

    // A plain click clears row 4 and makes it the anchor. The shift click on row 1 then gives rows
    // 1 to 4 that same cleared state instead of flipping each one, which leaves row 5.
    clickRow(*d, 4);
    clickRow(*d, 1, true);
    EXPECT_EQ(checkedRows(*d), "5");
}

TEST_F(FilterDialogTest, selectAllLeavesTheLeadingOptionRowsAlone)
{
    auto d = open(false);
    // The first two items now count as options, so selecting all starts at index 2, which is row
    // 3.
    d->optionCount = 2;
    auto press = test::leftPressAt(static_cast<int>(d->selectAllButton->rect.getCenter().x),
                                   static_cast<int>(d->selectAllButton->rect.getCenter().y));
    Dialog::mouseDownAll(list, press);
    EXPECT_EQ(checkedRows(*d), "345");
}

TEST_F(FilterDialogTest, returnInTheNameFieldConfirmsAndTheCallbacksRunBeforeTheDialogCloses)
{
    auto d = open(true);
    type("Stage");
    clickRow(*d, 2);
    clickRow(*d, 4);
    EXPECT_FALSE(d->nameField->focused) << "a click on a row takes the focus away";
    d->nameField->focus();
    // End moves the caret behind "Stage", so the "s" is appended wherever focus() left the caret.
    key(fw::key::End);
    type("s");
    key(fw::key::Return);

    // Fatal on purpose, since the lines below index results[0].
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "Stages");
    // One entry for each row, checked or not, counted from 0: rows 2 and 4 are entries 1 and 3.
    EXPECT_EQ(results[0].checked, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_TRUE(openDuringCallback);
    EXPECT_FALSE(d->isOpen());
    EXPECT_TRUE(d->isDisposed());
}

TEST_F(FilterDialogTest, withoutANameFieldTheResultHasAnEmptyName)
{
    auto d = open(false);
    // Sets a name although the format hides the field; the result must still come back with an
    // empty one.
    d->setFilterName("Name:", "ignored");
    clickRow(*d, 1);
    key(fw::key::Return);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "");
    EXPECT_EQ(results[0].checked, (std::vector<bool>{true, false, false, false, false}));
}

} // namespace
} // namespace ks
