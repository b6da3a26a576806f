/*
 * Checks icons and special buttons by what they draw, either as rendered pixels or as the quads
 * and vertex colours waiting in the shared draw queue. Because that queue is shared, it is flushed
 * around each measurement. The switches and toggles are bound to variables of the test, so changes
 * pass both ways: a click writes the variable, and a change made by the owner shows at the next
 * draw.
 */
#include "UiFixture.h"

#include "ui/AssetTexture.h"
#include "ui/Drawables.h"
#include "ui/ImgButton.h"
#include "ui/PlayerButton.h"
#include "ui/ToggleSwitch.h"

#include "support/LogCapture.h"

#include "fw/Image.h"

#include <memory>
#include <vector>

namespace ks {
namespace {

// Builds a picture of one colour and encodes it as PNG in memory, so the buttons decode real image
// bytes without needing a file. The path is just a label here.
fw::DataSourceRef pictureSource(ColorA8u colour, ivec2 size = ivec2(8, 8))
{
    Surface s(size.x, size.y, true);
    s.fill(colour);
    const std::string png = fw::encodeImage(s, "png");
    auto source = std::make_shared<fw::DataSource>();
    source->path = "picture.png";
    source->bytes.assign(png.begin(), png.end());
    return source;
}

ColorA colourOf(const Draw::Vertex& v)
{
    return ColorA(v.color[0], v.color[1], v.color[2], v.color[3]);
}

class ButtonKindsTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        Draw::flush();
    }

    // Quads a draw queues.
    template <typename Fn>
    int quadsOf(Fn&& draw)
    {
        // The first flush removes quads queued earlier, so the count covers this draw alone. The
        // last one leaves the queue empty for whatever is measured next.
        Draw::flush();
        draw();
        const int quads = Draw::getQueuedQuads();
        Draw::flush();
        return quads;
    }

    // Sends a press and a release at the same point. The default (20, 15) lies inside a button of
    // 40 by 20 at the origin, which is where these tests put theirs.
    void clickAt(Button& button, int x = 20, int y = 15)
    {
        fw::MouseEvent press = test::leftPressAt(x, y);
        button.mouseDown(press);
        fw::MouseEvent release = test::releaseAt(x, y);
        button.mouseUp(release);
    }

    Rectf parent{0, 0, 128, 64};
    Rectf clip{0, 0, 128, 64};
    // The background is switched off so that the quads counted belong to the icon.
    Button::Format format = Button::Format().setSize(vec2(40, 20)).setDrawBackground(false);
};

TEST_F(ButtonKindsTest, aTextureIconPaintsASquareFlushWithTheBoxsBottomRight)
{
    setTarget(ivec2(128, 32));
    TextureIcon icon(pictureSource({255, 255, 255, 255}));
    // The box runs from (0, 4) to (100, 24), so it is 100 wide and 20 high. The icon takes the
    // shorter side as its size and covers x 80 to 99 and y 4 to 23, and the pixels just outside
    // stay black.
    icon.draw(true, false, vec2(0, 4), vec2(100, 24));
    const Surface px = render();
    EXPECT_EQ(px.getPixel({79, 14}).r, 0);
    EXPECT_EQ(px.getPixel({80, 14}).r, 255);
    EXPECT_EQ(px.getPixel({99, 14}).r, 255);
    EXPECT_EQ(px.getPixel({100, 14}).r, 0);
    EXPECT_EQ(px.getPixel({90, 3}).r, 0);
    EXPECT_EQ(px.getPixel({90, 4}).r, 255);
    EXPECT_EQ(px.getPixel({90, 23}).r, 255);
    EXPECT_EQ(px.getPixel({90, 24}).r, 0);
}

TEST_F(ButtonKindsTest, marksDrawInTheirOwnFixedColours)
{
    CheckboxIcon a, b;
    a.draw(true, false, vec2(0, 0), vec2(24, 24));
    ASSERT_EQ(Draw::getQueuedQuads(), 1) << "iconCheckbox.png is an asset";
    EXPECT_EQ(colourOf(lastVertex()), ColorA(1, 1, 1, 1));
    // Kept to show that a second icon reuses the same texture. That is also why both quads need
    // one texture slot in the queue.
    const gl::TextureRef shared = CheckboxIcon::texture();
    b.draw(false, true, vec2(0, 0), vec2(24, 24));
    EXPECT_EQ(colourOf(lastVertex()), ColorA(0.3f, 0.3f, 0.3f, 1));
    EXPECT_EQ(CheckboxIcon::texture(), shared);
    EXPECT_EQ(Draw::getSlotsInUse(), 1);
    Draw::flush();

    SubmenuIndicator arrow;
    // The red set here must have no effect: the disabled arrow still draws in its fixed grey. The
    // dot below keeps its green even when drawn as disabled.
    arrow.setDisabledColor(Color(1, 0, 0));
    arrow.draw(false, false, vec2(0, 0), vec2(24, 24));
    EXPECT_EQ(colourOf(Draw::getQueuedVertices()[0]), ColorA(0.3f, 0.3f, 0.3f, 1));
    ColorIndicator dot(Color(0, 1, 0));
    dot.draw(false, false, vec2(0, 0), vec2(24, 24));
    EXPECT_EQ(colourOf(lastVertex()), ColorA(0, 1, 0, 1));
    Draw::flush();

    TextDrawable shortcut("Ctrl+S", 13.0f, 0);
    const float before = shortcut.getWidth();
    EXPECT_FLOAT_EQ(before, 12.0f + Draw::textWidth("Ctrl+S", 13.0f).x);
    shortcut.setText("Ctrl+Shift+S");
    EXPECT_GT(shortcut.getWidth(), before);
}

TEST_F(ButtonKindsTest, anImgSwitchCyclesThroughItsIconsAndDrawsOnlyOneInsideTheList)
{
    std::vector<DrawableRef> icons{std::make_shared<PlusIcon>(), std::make_shared<PlusIcon>(),
                                   std::make_shared<PlusIcon>()};
    int index = 2;
    ImgSwitch three(parent, clip, index, icons, vec2(0, 0), format);
    // The icon member starts as the first in the list although index is 2. What gets drawn follows
    // index, as the next checks show.
    EXPECT_EQ(three.icon, icons[0]);
    // From 2, the last position, the click wraps round to 0.
    clickAt(three);
    EXPECT_EQ(index, 0);
    clickAt(three);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(quadsOf([&] { three.draw(); }), 2) << "one plus sign, two lines";

    // An index beyond the list, set by the owner, must draw nothing and must not read past the
    // end.
    index = 5;
    EXPECT_EQ(quadsOf([&] { three.draw(); }), 0);
    clickAt(three);
    EXPECT_EQ(index, 0) << "a click brings the index back into the list";

    int none = 0;
    // With no icons there is no position to step to, so a click leaves the index alone.
    ImgSwitch empty(parent, clip, none, {}, vec2(0, 0), format);
    clickAt(empty);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(quadsOf([&] { empty.draw(); }), 0);
}

TEST_F(ButtonKindsTest, imageButtonsWithoutAUsablePictureDrawNothing)
{
    test::LogCapture log;
    ImgButton blank(parent, clip, 3, vec2(0, 0), fw::DataSourceRef(), format);
    EXPECT_EQ(blank.icon, nullptr);
    EXPECT_EQ(quadsOf([&] { blank.draw(); }), 0);
    // The second draw matters for the log check: the missing picture is reported once, not at
    // every frame.
    EXPECT_EQ(quadsOf([&] { blank.draw(); }), 0);
    EXPECT_EQ(log.count("image button without picture"), 1);
    clickAt(blank);
    // Having no picture does not disable the button, and its action is still posted.
    EXPECT_EQ(pendingActions(), std::vector<int>{3});

    auto broken = std::make_shared<fw::DataSource>();
    broken->path = "broken.png";
    broken->bytes = {0x89, 'P', 'N', 'G', 1, 2, 3};
    ImgButton undecodable(parent, clip, [] {}, vec2(0, 0), broken, format);
    EXPECT_EQ(quadsOf([&] { undecodable.draw(); }), 0);
    // These bytes cannot be decoded. The failure is remembered, so the second draw neither draws
    // nor logs again.
    EXPECT_EQ(quadsOf([&] { undecodable.draw(); }), 0);
    EXPECT_EQ(log.count("broken.png not decoded"), 1);

    AssetTexture missing("noSuchToggleSwitch.png");
    EXPECT_FALSE(missing.get());
    // A failed load is remembered too: the second call returns empty again and adds no message.
    EXPECT_FALSE(missing.get());
    EXPECT_EQ(log.count("noSuchToggleSwitch.png not loaded"), 1);
}

TEST_F(ButtonKindsTest, anImageButtonTintsItsIconAndGreysItWhenDisabled)
{
    // Works on a copy of the fixture's format, so the green does not reach other buttons. A tint
    // shows as the vertex colour, and disabling replaces it with grey.
    ImgButton button(parent, clip, [] {}, vec2(0, 0), pictureSource({255, 255, 255, 255}),
                     Button::Format(format).setColorText(ColorA(0, 1, 0, 1)));
    Draw::flush();
    button.draw();
    EXPECT_EQ(colourOf(lastVertex()), ColorA(0, 1, 0, 1));
    Draw::flush();
    button.setEnabled(false);
    button.draw();
    EXPECT_EQ(colourOf(lastVertex()), ColorA(0.3f, 0.3f, 0.3f, 1));
    Draw::flush();
}

TEST_F(ButtonKindsTest, anImgToggleRedrawsWhenItsOwnerFlipsTheBool)
{
    bool on = false;
    auto iconOn = std::make_shared<PlusIcon>();
    // The off icon draws nothing and the on icon draws two quads, so the count tells which one was
    // shown.
    auto iconOff = std::make_shared<EmptyDrawable>();
    ImgToggle toggle(parent, clip, on, vec2(0, 0), iconOn, iconOff, format);
    toggle.newRender();
    EXPECT_FALSE(toggle.newRender());
    on = true;
    // The toggle was not told about the change: newRender compares the bool with the state it last
    // saw, and reports the difference once.
    EXPECT_TRUE(toggle.newRender());
    EXPECT_FALSE(toggle.newRender());
    EXPECT_EQ(quadsOf([&] { toggle.draw(); }), 2);
    clickAt(toggle);
    EXPECT_FALSE(on);
    EXPECT_EQ(quadsOf([&] { toggle.draw(); }), 0);

    // With a callback the toggle leaves the bool to its owner.
    int calls = 0;
    ImgToggle owned(parent, clip, on, [&] { ++calls; }, vec2(0, 0), iconOn, iconOff, format);
    clickAt(owned);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(on);
}

TEST_F(ButtonKindsTest, aToggleSwitchFlipsBeforeItsCallbackAndTintsItsGround)
{
    bool on = false;
    std::vector<bool> seen;
    Button::Format look = Button::Format(format).setColorHover(ColorA(0.5f, 0.5f, 0.5f, 1));
    // The callback records the bool as it finds it. A recorded true proves that the flip came
    // first.
    ToggleSwitch toggle(parent, clip, on, [&] { seen.push_back(on); }, vec2(0, 0), look);
    clickAt(toggle);
    EXPECT_TRUE(on);
    EXPECT_EQ(seen, std::vector<bool>{true});

    // On: the ground in the pressed colour even while hovered, the on picture untinted.
    fw::MouseEvent move = test::mouseMoveAt(20, 15);
    toggle.mouseMove(move);
    ASSERT_TRUE(toggle.hovered);
    Draw::flush();
    toggle.draw();
    auto v = Draw::getQueuedVertices();
    // Two quads of four vertices each: the ground at index 0 to 3, the picture from 4 on. The
    // ground is drawn although the copied format has its background switched off.
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(colourOf(v[0]), look.colorPressed);
    EXPECT_EQ(colourOf(v[4]), ColorA(1, 1, 1, 1));
    Draw::flush();

    // Off and hovered: the hover colour, the off picture at half opacity.
    on = false;
    toggle.draw();
    v = Draw::getQueuedVertices();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(colourOf(v[0]), look.colorHover);
    EXPECT_EQ(colourOf(v[4]), ColorA(1, 1, 1, 0.5f));
    Draw::flush();
}

TEST_F(ButtonKindsTest, aSelectedPlayerButtonShowsThePressedColourWhileHovered)
{
    int current = 2;
    std::vector<int> played;
    Button::Format look = Button::Format().setText("B").setSize(vec2(40, 20));
    PlayerButton button(parent, clip, [&](int v) { played.push_back(v); }, 2, current, vec2(0, 0), look);
    fw::MouseEvent move = test::mouseMoveAt(20, 15);
    button.mouseMove(move);
    button.update();
    // The button's own state is still the hover colour. The pressed colour is chosen while
    // drawing, for as long as current equals the button's value of 2.
    ASSERT_EQ(button.currentColor, look.colorHover);
    Draw::flush();
    button.draw();
    EXPECT_EQ(colourOf(Draw::getQueuedVertices()[0]), look.colorPressed);
    EXPECT_EQ(button.label.color, ColorA(1, 1, 1, 1));
    Draw::flush();

    // The owner picks another button, and the next draw follows without an update in between.
    current = 1;
    button.draw();
    EXPECT_EQ(colourOf(Draw::getQueuedVertices()[0]), look.colorHover);
    EXPECT_EQ(button.label.color, ColorA(0.442f, 0.442f, 0.458f, 1));
    Draw::flush();

    clickAt(button);
    clickAt(button);
    EXPECT_EQ(played, (std::vector<int>{2, 2}));
    EXPECT_EQ(current, 1) << "the owner sets the selection";
}

} // namespace
} // namespace ks
