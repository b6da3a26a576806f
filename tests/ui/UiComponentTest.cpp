/*
 * Checks how a component places its box in its parent, when it asks to be redrawn, and how a focus
 * group passes the keyboard focus round its members. Placement is worked out in resize() from the
 * parent rectangle, the offset and two alignment values, so a change to the parent shows after the
 * next resize(). The group tests use a minimal focusable object instead of a text field. They
 * share the process-wide focusedId, which is set to -1 around each test.
 */
#include "ui/Focusable.h"
#include "ui/UiComponent.h"

#include "utils/Numbers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ks {
namespace {

TEST(UiComponent, alignsItsBoxInTheParent)
{
    struct Case {
        Rectf parent;
        int align, verticalAlign;
        vec2 offset;
        vec2 box;
        vec2 expected;
    };
    // Right: 200 - 50 - 10 = 140. Bottom: 100 - 20 - 5 = 75. Centre: (100 - 15) / 2 = 42.5, which
    // stays as it is across and becomes 42 downwards.
    const Case cases[] = {
        // Right: the offset is the distance from the right edge.
        {{0, 0, 200, 100}, 1, 0, {10, 0}, {50, 20}, {140, 0}},
        // Vertical centre is rounded down to a whole unit, horizontal centre is not.
        {{0, 0, 100, 100}, 0, 2, {0, 0}, {15, 15}, {0, 42}},
        {{0, 0, 100, 100}, 2, 0, {0, 0}, {15, 15}, {42.5f, 0}},
        {{0, 0, 200, 100}, 0, 1, {0, 5}, {10, 20}, {0, 75}},
        {{30, 40, 200, 100}, 0, 0, {7, 3}, {10, 20}, {37, 43}},
        // Any other value keeps the previous position (0 for a new component).
        {{0, 0, 200, 100}, 3, 0, {10, 0}, {50, 20}, {0, 0}},
        {{0, 0, 200, 100}, 0, 7, {10, 4}, {50, 20}, {10, 0}},
    };
    for (const Case& c : cases) {
        Rectf parent = c.parent;
        Rectf clip = parent;
        UiComponent component(parent, clip, c.offset, c.align, c.verticalAlign);
        component.localRect = Rectf(0, 0, c.box.x, c.box.y);
        component.resize();
        EXPECT_EQ(component.position, c.expected) << c.align << "/" << c.verticalAlign;
        EXPECT_EQ(component.rect, component.localRect.getOffset(c.expected));
    }
}

TEST(UiComponent, followsItsContainersRectangle)
{
    Rectf parent(0, 0, 200, 100);
    Rectf clip = parent;
    UiComponent component(parent, clip, vec2(10, 0), 1, 0);
    component.localRect = Rectf(0, 0, 50, 20);
    component.resize();
    EXPECT_EQ(component.rect.x1, 140.0f);
    // The component refers to this variable, so assigning to it is enough: 400 - 50 - 10 gives the
    // new left edge, 340.
    parent = Rectf(100, 50, 400, 150);
    component.resize();
    EXPECT_EQ(component.rect, Rectf(340, 50, 390, 70));
}

TEST(UiComponent, hideAndShowChangeNothingWhenAlreadyInThatState)
{
    Rectf parent(0, 0, 200, 100);
    Rectf clip = parent;
    UiComponent component(parent, clip);
    component.localRect = Rectf(0, 0, 10, 10);
    component.resize();
    EXPECT_TRUE(component.newRender()) << "new components are drawn once";
    // Asking clears the flag, so a second question without a change in between gets no.
    EXPECT_FALSE(component.newRender());

    component.show();
    // Reads the flag directly, because newRender() would clear it and hide a wrong redraw from the
    // checks that follow.
    EXPECT_FALSE(component.dirty);
    component.hide();
    EXPECT_TRUE(component.hidden);
    EXPECT_FALSE(component.enabled);
    EXPECT_TRUE(component.newRender());
    component.hide();
    EXPECT_FALSE(component.dirty);
    EXPECT_FALSE(component.isVisible());
    component.show();
    EXPECT_TRUE(component.enabled);
    EXPECT_TRUE(component.isVisible());

    // Outside the clip rectangle it is not visible either.
    component.setOffset(vec2(300, 0));
    // The box now starts at 300, past the clip's right edge at 200, although the component is
    // shown and enabled. No resize() is needed after setOffset.
    EXPECT_FALSE(component.isVisible());
}

// Takes and gives up the focus as the text field does.
class FocusTarget : public Focusable {
public:
    FocusTarget() { focusId = utils::nextUniqueId(); }
    void focus() override { focusedId = focusId; }
    void unfocus() override
    {
        // Gives up the focus only if it is still its own; another target may have taken it in the
        // meantime.
        if (focusedId == focusId)
            focusedId = -1;
    }
};

class FocusGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        focusedId = -1;
        group = std::make_shared<FocusGroup>();
        for (int i = 0; i < 3; ++i) {
            members.push_back(std::make_shared<FocusTarget>());
            // Member and group have to know each other, so the pointer is set here and the member
            // added next.
            members.back()->focusGroup = group;
            group->add(members.back());
        }
    }
    void TearDown() override { focusedId = -1; }

    std::shared_ptr<FocusGroup> group;
    std::vector<std::shared_ptr<FocusTarget>> members;
};

TEST_F(FocusGroupTest, tabWrapsAroundTheRingBothWays)
{
    members[2]->focus();
    group->focusNext();
    EXPECT_EQ(focusedId, members[0]->focusId);
    group->focusNext();
    EXPECT_EQ(focusedId, members[1]->focusId);

    group->focusPrevious();
    EXPECT_EQ(focusedId, members[0]->focusId);
    group->focusPrevious();
    EXPECT_EQ(focusedId, members[2]->focusId);
}

TEST_F(FocusGroupTest, aFocusOutsideTheRingIsLeftAlone)
{
    // With no member focused there is no place to step from, so the group must not pick one.
    group->focusNext();
    group->focusPrevious();
    EXPECT_EQ(focusedId, -1);

    FocusTarget stranger;
    stranger.focus();
    group->focusNext();
    group->focusPrevious();
    EXPECT_EQ(focusedId, stranger.focusId);

    // A group without members has to return without touching the focus, which stays with the
    // stranger.
    FocusGroup empty;
    empty.focusNext();
    empty.focusPrevious();
    EXPECT_EQ(focusedId, stranger.focusId);
}

} // namespace
} // namespace ks
