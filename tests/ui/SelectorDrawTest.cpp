/*
 * Draws selectors into a test target and samples single pixels, so that wrong colours and
 * positions show up as well as wrong states. Each block sets a target, builds its selector over
 * the fixture's parent and clip rectangles, and then calls update(), draw() and render() in that
 * order, so the cells match the bound value before they are painted and read back. The sample
 * points are fixed coordinates: a change to sizes, spacing or offsets moves the cells out from
 * under them.
 */
#include "UiFixture.h"

#include "ui/DynamicModeSelector.h"
#include "ui/ScrollableSelector.h"
#include "ui/SetIntSelector.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// Alpha is not compared. The tolerance absorbs the rounding of float colours to bytes: against 56,
// a reading of 59 passes and 60 fails.
bool near(ColorA8u a, ColorA8u b, int tol = 3)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// The greys 46, 56 and 74 lie at least 10 apart, well beyond the tolerance of 3, so one cell state
// cannot pass for another.
const ColorA8u kAccent(0, 122, 203, 255);
const ColorA8u kNormal(56, 56, 56, 255);
const ColorA8u kGrey18(46, 46, 46, 255);
const ColorA8u kMarked(74, 74, 74, 255);

struct Row : SelectorItem {
    explicit Row(int i) : index(i) {}
    std::vector<std::string> getTexts() override { return {"prop " + std::to_string(index), "7"}; }
    void select() override { selected = true; }
    void deselect() override { selected = false; }
    bool isSelected() override { return selected; }
    int index;
    bool selected = false;
};

class Rows : public ScrollableSelector {
public:
    Rows(Rectf& parent, Rectf& clip, const Format& format, int count) : ScrollableSelector(parent, clip, vec2(0), format)
    {
        for (int i = 0; i < count; ++i)
            rows.push_back(std::make_shared<Row>(i));
    }
    // Hands out pointers to the same Row objects, so a select() made through one returned list is
    // still seen through the next.
    std::vector<SelectorItemRef> getItems() override { return {rows.begin(), rows.end()}; }
    unsigned getItemCount() override { return static_cast<unsigned>(rows.size()); }
    std::vector<std::shared_ptr<Row>> rows;
};

class SelectorDrawTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 480, 300};
    Rectf clip{0, 0, 480, 300};
    std::function<void(int)> ignore = [](int) {};
};

TEST_F(SelectorDrawTest, eachSelectorDrawsItsCellsTitleAndList)
{
    // Integer row under a title; the step buttons' triangles point outwards.
    {
        setTarget(ivec2(480, 300));
        int speed = 2;
        ValueSelector::Format format;
        format.title = "SPEED";
        format.buttonSize = vec2(40, 30);
        format.labels = {"10", "20", "40", "60", "80", "100"};
        SetIntSelector row(parent, clip, ignore, speed, vec2(0), format);
        row.update();
        row.draw();
        const Surface px = render();
        // The title takes the top 30 pixels, so y 32 lies just inside the buttons. Speed 2 accents
        // the third caption, while the first stays plain and the step button has the darker grey.
        EXPECT_TRUE(near(px.getPixel({2, 32}), kNormal)) << px.getPixel({2, 32});
        EXPECT_TRUE(near(px.getPixel({88, 32}), kAccent)) << px.getPixel({88, 32});
        EXPECT_TRUE(near(px.getPixel({260, 32}), kGrey18)) << px.getPixel({260, 32});
        // Near the top of the icons the wide end of the triangle is lit, the tip's side is not.
        EXPECT_GT(px.getPixel({277, 40}).r, px.getPixel({269, 40}).r + 12);
        EXPECT_GT(px.getPixel({302, 40}).r, px.getPixel({310, 40}).r + 12);
        // The title's capitals stand on the baseline 13 below the top.
        int lowest = -1;
        // Finds the lowest bright row in the band above the buttons. With no title drawn, lowest
        // stays -1 and the first check fails.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                if (px.getPixel({x, y}).r > 128)
                    lowest = y;
        EXPECT_GE(lowest, 10);
        EXPECT_LE(lowest, 13);
    }
    // Full dynamic selector on the colour mode, variant "1" of each category remembered.
    {
        setTarget(ivec2(480, 300));
        int mode = 45;
        DynamicModeSelector full(parent, clip, ignore, mode, vec2(0, 40), ValueSelector::Format());
        full.update();
        full.draw();
        const Surface px = render();
        // Mode 45 accents two cells, one in the top row and one further down. Since the selector
        // starts at y 40, y 42 is just inside that top row.
        EXPECT_TRUE(near(px.getPixel({419, 42}), kAccent)) << px.getPixel({419, 42});
        EXPECT_TRUE(near(px.getPixel({455, 250}), kAccent)) << px.getPixel({455, 250});
        EXPECT_TRUE(near(px.getPixel({2, 42}), kGrey18)) << px.getPixel({2, 42});
        EXPECT_TRUE(near(px.getPixel({75, 42}), kMarked)) << px.getPixel({75, 42});
        EXPECT_TRUE(near(px.getPixel({118, 42}), kNormal)) << px.getPixel({118, 42});
    }
    // Compact selector: the category bar shows the variant in eighths; the indicator its number.
    {
        setTarget(ivec2(480, 300));
        int mode = 27;
        CompactDynamicModeSelector compact(parent, clip, ignore, mode, vec2(0), ValueSelector::Format());
        compact.update();
        compact.draw();
        const Surface px = render();
        // Mode 27 is the fourth of the range 24 to 31, so its bar is half full and ends between x
        // 33 and 37. The top bar stands at its first variant and ends between 7 and 11, which fits
        // one eighth of about 70 pixels.
        EXPECT_TRUE(near(px.getPixel({33, 131}), kAccent)) << px.getPixel({33, 131});
        EXPECT_TRUE(near(px.getPixel({37, 131}), kGrey18)) << px.getPixel({37, 131});
        EXPECT_TRUE(near(px.getPixel({7, 2}), kNormal)) << px.getPixel({7, 2});
        EXPECT_TRUE(near(px.getPixel({11, 2}), kGrey18)) << px.getPixel({11, 2});
        int lit = 0;
        for (int y = 129; y <= 169; ++y)
            for (int x = 159; x <= 199; ++x)
                lit += px.getPixel({x, y}).r > 200 ? 1 : 0;
        EXPECT_GT(lit, 5);
    }
    // List: selected first row, header and footer, thumb, right-aligned column ending at 125.
    {
        setTarget(ivec2(480, 300));
        ScrollableSelector::Format format;
        format.width = 200;
        format.visibleRows = 4;
        format.rowHeight = 20;
        format.listColor = Color(0.1f, 0.1f, 0.1f);
        format.frameColor = Color(0.5f, 0.0f, 0.0f);
        format.selectedColor = ColorA(0.0f, 0.0f, 1.0f, 1.0f);
        format.thumbColor = Color(0.0f, 1.0f, 0.0f);
        format.headers = {"Prop", "Bank"};
        format.columnWidths = {120};
        format.columnAlign = {0, 1};
        Rows list(parent, clip, format, 10);
        Rows empty(parent, clip, format, 0);
        empty.setOffset(vec2(240, 0));
        list.update();
        empty.update();
        list.draw();
        empty.draw();
        const Surface px = render();
        // The header takes y 0 to 20, four rows of 20 follow, and the footer starts at 100. The
        // test itself selects no row, so the blue at y 22 shows that the list picked the first
        // one.
        EXPECT_TRUE(near(px.getPixel({150, 22}), ColorA8u(0, 0, 255, 255))) << px.getPixel({150, 22});
        EXPECT_TRUE(near(px.getPixel({150, 2}), ColorA8u(128, 0, 0, 255))) << px.getPixel({150, 2});
        EXPECT_TRUE(near(px.getPixel({150, 118}), ColorA8u(128, 0, 0, 255))) << px.getPixel({150, 118});
        EXPECT_TRUE(near(px.getPixel({194, 30}), ColorA8u(0, 255, 0, 255))) << px.getPixel({194, 30});
        EXPECT_TRUE(near(px.getPixel({189, 70}), ColorA8u(26, 26, 26, 255))) << px.getPixel({189, 70});
        // Without rows there is nothing to scroll: the spot that holds the thumb in the full list,
        // moved right by 240, shows the plain list colour.
        EXPECT_TRUE(near(px.getPixel({240 + 194, 30}), ColorA8u(26, 26, 26, 255))) << px.getPixel({434, 30});
        int rightmost = -1;
        for (int y = 40; y < 60; ++y)
            for (int x = 100; x < 188; ++x)
                if (px.getPixel({x, y}).r > 128)
                    rightmost = std::max(rightmost, x);
        EXPECT_GE(rightmost, 117);
        EXPECT_LE(rightmost, 125);
    }
}

} // namespace
} // namespace ks
