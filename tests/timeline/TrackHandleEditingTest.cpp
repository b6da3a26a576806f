// Renaming track groups in their handles: starting, committing, the short display, Tab through
// the handles and Escape.
#include "timeline/TrackHandleFixture.h"

#include "draw/Draw.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks {
namespace {

// Drives the name fields of three group handles through mouse and key events and compares the
// field text with the stored group name. A double click starts editing, typed keys go to the
// field, and Return, Tab or a press elsewhere commits, while Escape restores the old name. The
// stored name and the displayed text are checked separately, because a long name is shown
// shortened.
class TrackHandleEditingTest : public test::TrackHandleFixture {
protected:
    void SetUp() override
    {
        TrackHandleFixture::SetUp();
        if (HasFatalFailure())
            return;
        addGroups("ABC");
        groups[0]->setName("Alpha");
        // The fields exist from the first draw on.
        for (size_t i = 0; i < groups.size(); ++i)
            handle(i).getNameField();
        // Cleared last, so the counts in the tests cover only the actions that they cause
        // themselves.
        pendingActions().clear();
    }
    TextArray& field(size_t i) { return handle(i).getNameField(); }
    // Takes the smaller and the larger end, so a selection made backwards counts as well.
    bool allSelected(size_t i)
    {
        auto& f = field(i);
        return std::min(f.selectionStart, f.selectionEnd) == 0 &&
               std::max(f.selectionStart, f.selectionEnd) == static_cast<int>(f.getText().size());
    }
};

TEST_F(TrackHandleEditingTest, aDoubleClickEditsTheFullNameAndEnterCommitsWhatWasTyped)
{
    doubleClick(onName(0));
    ASSERT_TRUE(handle(0).isEditing());
    EXPECT_EQ(field(0).getText(), "Alpha");
    EXPECT_TRUE(allSelected(0));

    const std::string typed = "WWWWWWWWWW";
    // The whole text is selected at this point, so the first key replaces "Alpha" instead of
    // adding to it.
    type(typed);
    auto enter = keyDown(fw::key::Return);
    EXPECT_TRUE(enter.isHandled());
    EXPECT_FALSE(handle(0).isEditing());
    EXPECT_EQ(groups[0]->getName(), typed);
    const float w = Draw::textWidth(typed, 13.0f).x;
    ASSERT_GT(w, 64.0f);
    // The text width loses its fraction before the 37 is added: a width of 100.7 would give a
    // handle 137 wide.
    EXPECT_FLOAT_EQ(handle(0).rect.getWidth(), 37.0f + static_cast<float>(static_cast<int>(w)));
}

TEST_F(TrackHandleEditingTest, aLongNameIsStoredWholeAndShownShort)
{
    const std::string thirty = "abcdefghijklmnopqrstuvwxyzABCD";
    ASSERT_EQ(thirty.size(), 30u);
    doubleClick(onName(0));
    type(thirty);
    keyDown(fw::key::Return);
    EXPECT_EQ(groups[0]->getName(), thirty);
    // The first 20 characters and three dots remain of the 30.
    EXPECT_EQ(field(0).getText(), "abcdefghijklmnopqrst...");

    doubleClick(onName(0));
    // Editing has to bring back the full name, or the next Return would store the shortened text.
    EXPECT_EQ(field(0).getText(), thirty);
    // Leaving without a change keeps the whole name too.
    keyDown(fw::key::Return);
    EXPECT_EQ(groups[0]->getName(), thirty);
}

TEST_F(TrackHandleEditingTest, tabAndShiftTabWrapAroundTheHandles)
{
    doubleClick(onName(2));
    type("Cc");
    // Handle 2 is the last of three, so Tab goes on to handle 0; Shift+Tab below takes the same
    // step backwards.
    auto tab = keyDown(fw::key::Tab);
    EXPECT_TRUE(tab.isHandled());
    EXPECT_EQ(groups[2]->getName(), "Cc") << "leaving commits";
    EXPECT_FALSE(handle(2).isEditing());
    EXPECT_TRUE(handle(0).isEditing());
    EXPECT_EQ(field(0).getText(), "Alpha");
    EXPECT_EQ(pendingCount(66), 1u);

    keyDown(fw::key::Tab, fw::mods::Shift);
    EXPECT_FALSE(handle(0).isEditing());
    EXPECT_TRUE(handle(2).isEditing());
    // The list was not cleared in between, so this is the second request in total.
    EXPECT_EQ(pendingCount(66), 2u);
    EXPECT_EQ(groups[0]->getName(), "Alpha");
}

TEST_F(TrackHandleEditingTest, escapeRestoresTheNameAndIsTakenOnlyWhileEditing)
{
    auto idle = keyDown(fw::key::Escape);
    EXPECT_FALSE(idle.isHandled());

    doubleClick(onName(0));
    type("xyz");
    auto esc = keyDown(fw::key::Escape);
    EXPECT_TRUE(esc.isHandled()) << "later managers leave it alone";
    EXPECT_FALSE(handle(0).isEditing());
    EXPECT_EQ(groups[0]->getName(), "Alpha");
    EXPECT_EQ(field(0).getText(), "Alpha");
}

TEST_F(TrackHandleEditingTest, aClickOutsideCommitsAndGoesOnToTheOtherHandlesAndManagers)
{
    doubleClick(onName(0));
    type("New");
    auto e = down(onHandle(1));
    EXPECT_FALSE(handle(0).isEditing());
    EXPECT_EQ(groups[0]->getName(), "New");
    EXPECT_TRUE(e.isHandled());
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "B") << "the selection manager saw the press";
    up(onHandle(1));
}

} // namespace
} // namespace ks
