/*
 * Checks a foldable section through its mouse handlers and setOpen. A press on the header flips
 * the open state, changes the height and runs onToggle, while a press in the body is left for
 * others. The redraw flag is read through newRender, which also clears it.
 */
#include "UiFixture.h"

#include "ui/Accordion.h"

#include <memory>

namespace ks {
namespace {

class AccordionTest : public test::UiFixture {
protected:
    Rectf area{0, 0, 400, 600};
};

TEST_F(AccordionTest, headerClickTogglesAndIsHandled)
{
    Accordion section(area, area, vec2(20, 40), "Colours", {0, 0, 200});
    section.content->size = vec2(200, 100);
    int toggles = 0;
    section.onToggle = [&] { ++toggles; };
    // The header is 30 high, so it spans 40 to 70. The 12 pixel icon starts 5 from the left and 9
    // from the top, which centres it vertically.
    EXPECT_EQ(section.rect, Rectf(20, 40, 220, 70));
    EXPECT_EQ(section.iconRect, Rectf(25, 49, 37, 61));

    auto press = test::leftPressAt(100, 50);
    section.mouseDown(press);
    EXPECT_TRUE(press.isHandled());
    EXPECT_TRUE(section.open);
    EXPECT_EQ(toggles, 1);
    // Opening adds the content's height of 100 to the header's 30, and the body starts where the
    // header ends.
    EXPECT_EQ(section.rect.getHeight(), 130.0f);
    EXPECT_EQ(section.bodyRect, Rectf(20, 70, 220, 170));

    auto inBody = test::leftPressAt(100, 120);
    section.mouseDown(inBody);
    EXPECT_TRUE(section.open);
    EXPECT_FALSE(inBody.isHandled());

    auto again = test::leftPressAt(100, 50);
    section.mouseDown(again);
    EXPECT_FALSE(section.open);
    EXPECT_EQ(section.rect.getHeight(), 30.0f);
    EXPECT_EQ(toggles, 2);
}

TEST_F(AccordionTest, setOpenRunsOnToggleOnlyWhenAsked)
{
    Accordion section(area, area, vec2(0), "Effects", {0, 0, 200});
    int toggles = 0;
    section.onToggle = [&] { ++toggles; };
    section.setOpen(1, false);
    EXPECT_TRUE(section.open);
    EXPECT_EQ(toggles, 0);
    section.setOpen(0, true);
    EXPECT_FALSE(section.open);
    EXPECT_EQ(toggles, 1);
}

TEST_F(AccordionTest, hoverChangesMarkTheSectionDirtyOnce)
{
    Accordion section(area, area, vec2(0), "Effects", {0, 0, 200});
    // Clears the mark a new section starts with, so the next result comes from the hover alone.
    section.newRender();
    auto over = test::mouseMoveAt(50, 10);
    section.mouseMove(over);
    EXPECT_TRUE(section.newRender());
    auto away = test::mouseMoveAt(50, 300);
    section.mouseMove(away);
    EXPECT_TRUE(section.newRender());
    auto stillAway = test::mouseMoveAt(60, 310);
    section.mouseMove(stillAway);
    EXPECT_FALSE(section.newRender());
}

} // namespace
} // namespace ks
