/*
 * Exercises menu rows one at a time: what activating them does, when the check mark shows, how
 * their widths add up, how long texts are cut and how tints spread. The check mark is detected by
 * counting the quads that drawIcons() queues, so nothing has to be rendered. Rows come from a Menu
 * where its add methods matter and are built directly elsewhere.
 */
#include "MenuFixture.h"

#include "ui/MenuItem.h"

#include <memory>
#include <string>

namespace ks {
namespace {

enum class Shape { Circle, Square };

class MenuItemTest : public test::MenuFixture {
protected:
    // Quads the row's painters queue; a check mark is one.
    static int paintedQuads(MenuItem& row)
    {
        // Taking the difference leaves out quads queued earlier. The second count has to be read
        // before flush() sends the queue off.
        const int before = Draw::getQueuedQuads();
        row.drawIcons(24.0f);
        const int after = Draw::getQueuedQuads();
        Draw::flush();
        return after - before;
    }
};

TEST_F(MenuItemTest, aCheckRowShowsItsBoolAndFlipsIt)
{
    // The row works on this variable itself, not on a copy, so it has to outlive any use of the
    // row.
    bool loop = false;
    auto menu = Menu::create();
    auto row = menu->addCheckboxItem("Loop", loop);
    EXPECT_EQ(paintedQuads(*row), 0);

    EXPECT_TRUE(row->activate());
    EXPECT_TRUE(loop);
    EXPECT_EQ(paintedQuads(*row), 1);

    // Inverted, the check shows while the bool is false.
    row->invertDisplay = true;
    // The bool is still true from the first activation, so the inverted row shows no check; the
    // next one makes it false and brings the check back.
    EXPECT_EQ(paintedQuads(*row), 0);
    row->activate();
    EXPECT_FALSE(loop);
    EXPECT_EQ(paintedQuads(*row), 1);
}

TEST_F(MenuItemTest, enumRowsOnOneVariableMoveTheCheck)
{
    Shape shape = Shape::Circle;
    // Both rows refer to `shape`, and each shows its check while the variable equals its own
    // value. Activating one only writes that value, so the other loses its check without being
    // told.
    auto circle = std::make_shared<EnumCheckboxMenuItem<Shape>>("Circle", shape, Shape::Circle);
    auto square = std::make_shared<EnumCheckboxMenuItem<Shape>>("Square", shape, Shape::Square);
    EXPECT_EQ(paintedQuads(*circle), 1);
    EXPECT_EQ(paintedQuads(*square), 0);

    EXPECT_TRUE(square->activate());
    EXPECT_EQ(shape, Shape::Square);
    EXPECT_EQ(paintedQuads(*circle), 0);
    EXPECT_EQ(paintedQuads(*square), 1);
}

TEST_F(MenuItemTest, rowKindsReportTheirShape)
{
    auto menu = Menu::create();
    // A null submenu is accepted and yields a disabled row that can't be activated.
    auto orphan = menu->addSubmenuItem("Recent", nullptr);
    EXPECT_FALSE(orphan->enabled);
    EXPECT_FALSE(orphan->hasSubmenu());
    EXPECT_EQ(orphan->getSubmenu(), nullptr);
    EXPECT_FALSE(orphan->activate());
    // Its arrow still takes its place.
    EXPECT_FLOAT_EQ(orphan->getRightWidth(0.0f), 24.0f);

    auto sub = Menu::create();
    auto parent = menu->addSubmenuItem("More", sub);
    EXPECT_TRUE(parent->enabled);
    EXPECT_EQ(parent->getSubmenu(), sub);

    auto separator = menu->addSeparator();
    EXPECT_FALSE(separator->enabled);
    EXPECT_FLOAT_EQ(separator->getHeight(), 10.0f);
    EXPECT_FLOAT_EQ(separator->getTextWidth(), 0.0f);
    EXPECT_FALSE(separator->activate());

    // An empty callback is not kept, so choosing the row does nothing.
    auto empty = menu->addItem("Nothing", {});
    EXPECT_TRUE(empty->callbacks.empty());
    EXPECT_FALSE(empty->activate());
    EXPECT_FALSE(menu->addItemRow("Title", false)->enabled);
    EXPECT_FALSE(menu->addItemRow("Title", true)->enabled);

    // Rows take the menu's highlight.
    auto tinted = Menu::create();
    Menu::Format format;
    // Set before the row is added, so the new row finds the red highlight already in place.
    tinted->setFormat(format.setColorHighlight(Color(1, 0, 0)));
    EXPECT_EQ(tinted->addItem("Red", {})->colorHighlight, Color(1, 0, 0));
}

TEST_F(MenuItemTest, widthsCountPaintersIndentAndLabel)
{
    MenuItem row("Export", {});
    const float label = textWidth("Export");
    EXPECT_FLOAT_EQ(row.getTextWidth(), label);
    // Without painters the width is the column of 10 passed in, the label, and 10 on the right.
    EXPECT_FLOAT_EQ(row.getWidth(10.0f), 10.0f + label + 10.0f);
    EXPECT_FLOAT_EQ(row.getIconsWidth(), 0.0f);

    row.setShortcut({MOD_CMD | MOD_SHIFT, 'e', 1});
    // The row keeps ownership of the icon; the cast gives null for another kind of painter, hence
    // the fatal check before it is used.
    auto* text = dynamic_cast<TextDrawable*>(row.rightIcon.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->label.text, "Ctrl+Shift+E");
    // The shortcut's text sits between 36 pixels before it and 24 after it.
    const float shortcut = 36.0f + textWidth("Ctrl+Shift+E") + 24.0f;
    EXPECT_FLOAT_EQ(row.getRightWidth(24.0f), shortcut);
    EXPECT_FLOAT_EQ(row.getWidth(24.0f), 24.0f + label + shortcut);
    // The text is only shown: the row answers to its key shortcut alone.
    EXPECT_EQ(row.keyShortcut.key, 0);

    row.setLeftIcon(std::make_unique<PlusIcon>());
    // The left side takes the larger of icon and column: the icon's 24 wins over 10, but a column
    // of 30 wins over the icon.
    EXPECT_FLOAT_EQ(row.getLeftWidth(10.0f), 24.0f);
    EXPECT_FLOAT_EQ(row.getLeftWidth(30.0f), 30.0f);
    EXPECT_FLOAT_EQ(row.getIconsWidth(), 24.0f + shortcut);
}

TEST_F(MenuItemTest, fittedTextsEndInDotsWithinTheirRoom)
{
    const std::string longText(80, 'w');
    MenuItem row("", {});
    // No room or negative room means no limit, so the text stays whole instead of shrinking to
    // dots.
    for (float room : {0.0f, -5.0f}) {
        row.setTextFitted(longText, room);
        EXPECT_EQ(row.label.text, longText) << room;
    }
    row.setTextFitted(longText, 150.0f);
    // Guards the size() - 3 below, which would wrap around for a shorter label.
    ASSERT_GT(row.label.text.size(), 3u);
    EXPECT_EQ(row.label.text.substr(row.label.text.size() - 3), "...");
    EXPECT_LE(row.getTextWidth(), 150.0f);
    // One more "w" before the dots would no longer fit, so the cut keeps as much of the text as
    // possible.
    EXPECT_GT(textWidth(row.label.text.substr(0, row.label.text.size() - 3) + "w..."), 150.0f);

    // Fitting starts from the text passed in, so no dots remain from the earlier cut.
    row.setTextFitted("Short", 150.0f);
    EXPECT_EQ(row.label.text, "Short");
}

TEST_F(MenuItemTest, setColorTintsEveryPainter)
{
    MenuItem row("Tinted", {});
    row.setShortcut({MOD_NONE, 'a', 1});
    row.setLeftIcon(std::make_unique<PlusIcon>());
    // Called once both painters are in place, so that each has its normal, highlight and disabled
    // colours replaced by the one tint.
    row.setColor(ColorA(0.5f, 0.25f, 0.0f, 1.0f));
    for (DrawableBase* icon : {row.leftIcon.get(), row.rightIcon.get()}) {
        EXPECT_EQ(icon->color, Color(0.5f, 0.25f, 0.0f));
        EXPECT_EQ(icon->highlightColor, Color(0.5f, 0.25f, 0.0f));
        EXPECT_EQ(icon->disabledColor, Color(0.5f, 0.25f, 0.0f));
    }
}

} // namespace
} // namespace ks
