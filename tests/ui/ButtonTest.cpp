/*
 * Checks the basic button through mouse events: which presses count, what each constructor does on
 * a click, and how colours, label, tooltip and status text follow. The click action runs on the
 * press, and the release just changes the look. Events go from one widget to the next, and the
 * handled mark tells later ones to leave an event alone. Redraw checks call newRender first to
 * clear the flag, then cause a change and read it again.
 */
#include "UiFixture.h"

#include "ui/Button.h"

#include <memory>

namespace ks {
namespace {

class ButtonTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 400, 300};
    Rectf clip{0, 0, 400, 300};
    // 60 x 20 at (10, 10): its rectangle is (10, 10)-(70, 30).
    Button::Format format = Button::Format().setText("Play").setTooltip("Start playing");
    int clicks = 0;

    // Reads the fixture's format at the time of the call, so a test has to change the format
    // before making its button. Clicks are counted in the fixture across all the buttons made
    // here.
    std::shared_ptr<Button> makeButton(vec2 offset = vec2(10, 10))
    {
        return std::make_shared<Button>(parent, clip, [this] { ++clicks; }, offset, format);
    }
};

TEST_F(ButtonTest, aLeftPressClicksOnTheEdgesButNotBeyond)
{
    struct Case {
        ivec2 at;
        bool clicks;
    };
    // The far edges belong to the button: with a rectangle ending at (70, 30), a press at exactly
    // that point clicks, and one pixel further in either direction does not.
    const Case cases[] = {
        {{70, 30}, true}, {{10, 10}, true}, {{40, 20}, true},
        {{71, 30}, false}, {{70, 31}, false}, {{9, 20}, false},
    };
    for (const Case& c : cases) {
        // A fresh button for each case, because pressed would otherwise stay true after the first
        // hit.
        auto button = makeButton();
        clicks = 0;
        fw::MouseEvent press = test::leftPressAt(c.at.x, c.at.y);
        button->mouseDown(press);
        EXPECT_EQ(clicks, c.clicks ? 1 : 0) << c.at.x << "," << c.at.y;
        EXPECT_EQ(press.isHandled(), c.clicks);
        EXPECT_EQ(button->pressed, c.clicks);
    }
}

TEST_F(ButtonTest, clicksAreLeftPressesNotYetHandled)
{
    auto button = makeButton();
    fw::MouseEvent right = test::rightPressAt(40, 20);
    button->mouseDown(right);
    EXPECT_EQ(clicks, 0);
    // A right press is not consumed, so whatever lies beneath can still use it.
    EXPECT_FALSE(right.isHandled());

    fw::MouseEvent taken = test::leftPressAt(40, 20);
    taken.setHandled();
    button->mouseDown(taken);
    EXPECT_EQ(clicks, 0);

    button->hide();
    fw::MouseEvent hidden = test::leftPressAt(40, 20);
    button->mouseDown(hidden);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, eachConstructorHasItsOwnClickAction)
{
    Button posting(parent, clip, 42, vec2(10, 10), format);
    fw::MouseEvent press = test::leftPressAt(20, 20);
    posting.mouseDown(press);
    // The constructor with a number posts it as an action. The one with a callback and a value
    // calls back with 7 and posts nothing, so the pending list stays at one entry.
    EXPECT_EQ(pendingActions(), std::vector<int>{42});

    int received = 0;
    Button withValue(parent, clip, [&](int v) { received = v; }, 7, vec2(10, 10), format);
    press = test::leftPressAt(20, 20);
    withValue.mouseDown(press);
    EXPECT_EQ(received, 7);
    EXPECT_EQ(pendingActions().size(), 1u);

    // An empty callback is no action at all.
    Button empty(parent, clip, std::function<void()>(), vec2(10, 10), format);
    press = test::leftPressAt(20, 20);
    empty.mouseDown(press);
    // The value stays at -1 and the pending list still holds just the 42 from above: an empty
    // callback must not be called, nor turned into a posted action.
    EXPECT_EQ(empty.value, -1);
    EXPECT_EQ(pendingActions().size(), 1u);
}

TEST_F(ButtonTest, movingStraightOntoANeighbourLetsItHover)
{
    auto left = makeButton(vec2(10, 10));
    // The left button ends at x 70 and this one starts at 71, so a single move can leave one and
    // enter the other.
    auto right = makeButton(vec2(71, 10));
    // Both buttons get the same event, left first. If the left one marked it as handled on being
    // left, the right one would ignore it and not hover.
    auto moveTo = [&](int x, int y) {
        fw::MouseEvent move = test::mouseMoveAt(x, y);
        left->mouseMove(move);
        right->mouseMove(move);
        return move.isHandled();
    };
    EXPECT_TRUE(moveTo(40, 20));
    EXPECT_TRUE(left->hovered);
    EXPECT_EQ(left->currentColor, format.colorHover);
    EXPECT_EQ(tooltipRequest.text, "Start playing");
    EXPECT_EQ(tooltipRequest.rect, left->rect);

    left->newRender();
    // Any value but -1 will do here. It shows that entering a button resets the cursor.
    cursorType = 3;
    EXPECT_TRUE(moveTo(100, 20));
    EXPECT_FALSE(left->hovered);
    EXPECT_EQ(left->currentColor, format.color);
    EXPECT_TRUE(left->newRender());
    EXPECT_TRUE(right->hovered);
    EXPECT_EQ(cursorType, -1);
    EXPECT_EQ(tooltipRequest.rect, right->rect);
}

TEST_F(ButtonTest, pressAndReleaseLooks)
{
    auto button = makeButton();
    fw::MouseEvent press = test::leftPressAt(40, 20);
    button->mouseDown(press);
    EXPECT_EQ(button->currentColor, format.colorPressed);
    fw::MouseEvent release = test::releaseAt(40, 20);
    button->mouseUp(release);
    EXPECT_EQ(button->currentColor, format.colorHover);
    EXPECT_FALSE(release.isHandled());

    press = test::leftPressAt(40, 20);
    button->mouseDown(press);
    // Released outside, the button returns to its normal colour instead of the hover colour. The
    // click still counts, since it happened on the press, which makes two in total.
    release = test::releaseAt(200, 200);
    button->mouseUp(release);
    EXPECT_EQ(button->currentColor, format.color);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, aTrueDisableFlagGreysTheLabelAndStopsPressesButKeepsTheTooltip)
{
    bool disabled = true;
    // The flag is bound by reference, and update turns its current value into the text colour.
    // Unlike setEnabled(false), it leaves the tooltip working.
    Button button(parent, clip, [this] { ++clicks; }, vec2(10, 10), disabled, format);
    button.update();
    EXPECT_EQ(button.currentTextColor, ColorA(0.442f, 0.442f, 0.458f, 1.0f));

    fw::MouseEvent move = test::mouseMoveAt(40, 20);
    button.mouseMove(move);
    EXPECT_EQ(tooltipRequest.text, "Start playing");
    EXPECT_EQ(button.currentColor, format.color) << "no hover look while inactive";

    fw::MouseEvent press = test::leftPressAt(40, 20);
    button.mouseDown(press);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(press.isHandled());

    // Working again from the next frame on.
    disabled = false;
    // Empties the redraw flag before the change is picked up, so the true result below comes from
    // the new text colour. The further update changes nothing and must not set it again.
    button.newRender();
    button.update();
    EXPECT_EQ(button.currentTextColor, format.colorText);
    EXPECT_TRUE(button.newRender());
    button.update();
    EXPECT_FALSE(button.newRender()) << "a still button costs no redraw";
    press = test::leftPressAt(40, 20);
    button.mouseDown(press);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, aDisabledButtonShowsNoTooltip)
{
    auto button = makeButton();
    button->setEnabled(false);
    fw::MouseEvent move = test::mouseMoveAt(40, 20);
    button->mouseMove(move);
    EXPECT_FALSE(tooltipRequest.pending);
    EXPECT_FALSE(button->hovered);
    EXPECT_FALSE(move.isHandled());
}

TEST_F(ButtonTest, labelPlacement)
{
    const float width = Draw::textWidth("Play", 13.0f).x;
    ASSERT_GT(width, 0.0f);
    struct Case {
        int textAlign;
        float expectedX;
    };
    // The button spans x 10 to 70 and keeps 8 pixels of padding: left aligned text starts at 18,
    // right aligned text ends at 62, and centred text splits the remaining space in half.
    const Case cases[] = {{0, 10 + 8}, {1, 70 - width - 8}, {2, 10 + (60 - width) / 2}};
    for (const Case& c : cases) {
        format.setTextAlign(c.textAlign);
        auto button = makeButton();
        EXPECT_FLOAT_EQ(button->labelPosition.x, c.expectedX) << c.textAlign;
        EXPECT_FLOAT_EQ(button->label.position.x, c.expectedX);
    }
    // Measured at 16 for placement; drawn at 13.
    format.setTextAlign(0).setFontSize(16);
    auto big = makeButton();
    EXPECT_FLOAT_EQ(big->label.size.x, Draw::textWidth("Play", 16.0f).x);
}

TEST_F(ButtonTest, statusTextFollowsTheMouseAndIsClearedWhenHidden)
{
    // The button writes to this string through its address later on, so it is declared first and
    // outlives the button.
    std::string status;
    auto button = makeButton();
    button->setStatusText(&status, "Plays the show");
    fw::MouseEvent move = test::mouseMoveAt(40, 20);
    button->mouseMove(move);
    EXPECT_EQ(status, "Plays the show");
    // Hiding clears the text by itself, without waiting for a mouse move that leaves the button.
    button->hide();
    EXPECT_EQ(status, "");
}

} // namespace
} // namespace ks
