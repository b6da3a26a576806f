/*
 * Checks a checkbox bound to a bool of its owner, and a row of switches that share one index. The
 * checkbox passes each accepted press to its callbacks together with the event, but what a press
 * does depends on the mouse button and on whether it hits the label or the box. Changes made by
 * the owner are picked up in update and cause a redraw without callbacks. The switches read the
 * shared index while drawing and leave setting it to their owner.
 */
#include "UiFixture.h"

#include "draw/Draw.h"
#include "ui/CheckBox.h"
#include "ui/WindowSwitch.h"

#include <memory>
#include <vector>

namespace ks {
namespace {

struct Call {
    bool value;
    unsigned modifiers;
};

class CheckBoxTest : public test::UiFixture {
protected:
    std::unique_ptr<CheckBox> make(const CheckBox::Format& format)
    {
        auto box = std::make_unique<CheckBox>(parent, clip, vec2(10, 10), ticked, format);
        // Two callbacks are added so that the tests notice if just one of them runs: each reported
        // press has to leave two entries in calls.
        for (int i = 0; i < 2; ++i)
            box->addCallback([this](fw::MouseEvent e, bool v) { calls.push_back({v, e.getModifiers()}); });
        return box;
    }

    static CheckBox::Format withText()
    {
        CheckBox::Format f;
        f.text = "Loop";
        return f;
    }

    Rectf parent{0, 0, 300, 100};
    Rectf clip{0, 0, 300, 100};
    bool ticked = false;
    std::vector<Call> calls;
};

TEST_F(CheckBoxTest, theBoxStandsAtTheEndItsFormatNames)
{
    auto right = make(withText());
    const float label = Draw::textWidth("Loop", 13.0f).x;
    // Label, a gap of 8 and the box of 16 make up the width. The box is flush with the right edge
    // here, and with boxAlign 0 the two swap ends.
    EXPECT_FLOAT_EQ(right->rect.getWidth(), 8.0f + label + 16.0f);
    EXPECT_FLOAT_EQ(right->rect.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ(right->box.rect.x2, right->rect.x2);
    EXPECT_FLOAT_EQ(right->box.rect.getWidth(), 16.0f);
    EXPECT_FLOAT_EQ(right->labelPosition().x, right->rect.x1);

    CheckBox::Format leftFormat = withText();
    leftFormat.boxAlign = 0;
    auto left = make(leftFormat);
    EXPECT_FLOAT_EQ(left->box.rect.x1, left->rect.x1);
    EXPECT_FLOAT_EQ(left->labelPosition().x + label, left->rect.x2);
}

TEST_F(CheckBoxTest, pressesFlipAndReportWithTheirModifiers)
{
    auto box = make(withText());
    // Three pixels in from the left edge and halfway down the height of 16, which hits the label
    // because the box stands at the right.
    const ivec2 onLabel(static_cast<int>(box->rect.x1) + 3, static_cast<int>(box->rect.y1) + 8);
    const ivec2 onBox(static_cast<int>(box->box.rect.getCenter().x), static_cast<int>(box->box.rect.getCenter().y));

    fw::MouseEvent rightOnLabel(onLabel, fw::MouseEvent::Right, fw::mods::RightDown | fw::mods::Shift);
    box->mouseDown(rightOnLabel);
    EXPECT_TRUE(ticked);
    // A right press on the label flips the value and runs the callbacks, yet stays unhandled, so
    // other widgets can still react to it.
    EXPECT_FALSE(rightOnLabel.isHandled());
    ASSERT_EQ(calls.size(), 2u);
    for (const Call& c : calls) {
        EXPECT_TRUE(c.value);
        EXPECT_EQ(c.modifiers & fw::mods::Shift, fw::mods::Shift);
    }

    calls.clear();
    fw::MouseEvent rightOnBox(onBox, fw::MouseEvent::Right, fw::mods::RightDown);
    box->mouseDown(rightOnBox);
    // On the box itself a right press does not flip: the value stays true, and the callbacks
    // report it unchanged. The left press further down flips it to false and is handled.
    EXPECT_TRUE(ticked);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].value);

    calls.clear();
    fw::MouseEvent leftOnBox = test::leftPressAt(onBox.x, onBox.y);
    box->mouseDown(leftOnBox);
    EXPECT_FALSE(ticked);
    EXPECT_TRUE(leftOnBox.isHandled());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].value);
}

TEST_F(CheckBoxTest, ignoredPressesCallNothing)
{
    auto box = make(withText());
    const ivec2 onLabel(static_cast<int>(box->rect.x1) + 3, static_cast<int>(box->rect.y1) + 8);

    fw::MouseEvent outside = test::leftPressAt(static_cast<int>(box->rect.x2) + 5, onLabel.y);
    box->mouseDown(outside);
    // A press a dialog above already took.
    fw::MouseEvent handled = test::rightPressAt(onLabel.x, onLabel.y);
    handled.setHandled();
    box->mouseDown(handled);
    // Disabling comes last because it lasts. Done earlier, it would hide whether the outside and
    // handled presses are ignored for their own reasons.
    box->setEnabled(false);
    fw::MouseEvent disabled = test::rightPressAt(onLabel.x, onLabel.y);
    box->mouseDown(disabled);

    EXPECT_FALSE(ticked);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CheckBoxTest, theOwnersChangeShowsWithoutCallbacks)
{
    auto box = make(withText());
    box->update();
    // Clears the flag after a first update, so the redraw below can be put down to the owner's
    // change.
    box->newRender();
    ticked = true;
    box->update();
    EXPECT_TRUE(box->newRender());
    EXPECT_TRUE(calls.empty());
}

class WindowSwitchTest : public test::UiFixture {};

TEST_F(WindowSwitchTest, exactlyTheActiveSwitchDrawsPressedAlsoWhileHovered)
{
    Rectf parent{0, 0, 300, 50};
    Rectf clip{0, 0, 300, 50};
    const Button::Format format = Button::Format().setSize(vec2(60, 20)).setColorPressed(ColorA(0, 0, 1, 0.5f));
    int active = 1;
    std::vector<int> clicked;
    std::vector<std::unique_ptr<WindowSwitch>> row;
    for (int i = 0; i < 3; ++i)
        row.push_back(std::make_unique<WindowSwitch>(
            parent, clip, [&clicked](int index) { clicked.push_back(index); }, i, active, vec2(70.0f * i, 0), format));

    // Returns the colour of the first queued vertex, which belongs to the background as that is
    // drawn first.
    auto background = [](WindowSwitch& s) {
        Draw::flush();
        s.draw();
        const Draw::Vertex v = Draw::getQueuedVertices().front();
        Draw::flush();
        return ColorA(v.color[0], v.color[1], v.color[2], v.color[3]);
    };
    // The format's pressed colour has an alpha of 0.5, but the active switch is expected to paint
    // it fully opaque.
    const ColorA pressed(0, 0, 1, 1);
    // The second round runs on the same switches after active has changed to 2, which shows that
    // they read the index afresh and need no rebuilding.
    for (int round = 0; round < 2; ++round) {
        for (auto& s : row) {
            fw::MouseEvent over = test::mouseMoveAt(static_cast<int>(s->rect.x1) + 5, 5);
            // Each move goes to one switch alone, so no other sees the mouse leave, and all three
            // are hovered when the colours are compared.
            s->mouseMove(over);
            ASSERT_TRUE(s->hovered);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(background(*row[static_cast<size_t>(i)]) == pressed, i == active) << i;
        active = 2;
    }

    fw::MouseEvent press = test::leftPressAt(5, 5);
    row[0]->mouseDown(press);
    EXPECT_EQ(clicked, std::vector<int>{0});
    // The press reports index 0 but does not select it.
    EXPECT_EQ(active, 2);
}

} // namespace
} // namespace ks
