// The custom layout drawn on the headless GL context: what shows while playing and while paused,
// and the item menu a right click opens.
#include "CustomLayoutFixture.h"

#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "draw/ViewStack.h"
#include "ui/Menu.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

namespace ks::test {
namespace {

class CustomPreviewDrawTest : public CustomLayoutFixture {
protected:
    void SetUp() override
    {
        CustomLayoutFixture::SetUp();
        GlContext* c = GlContext::get();
        // A fatal failure here keeps the test body from running, so no test draws without a
        // context.
        ASSERT_NE(c, nullptr);
        c->makeCurrent();
        Draw::init();
        addPlainGroups("AB");
        place(0, vec2(0.0f), vec2(0.25f));                 // 150..250
        place(1, vec2(0.25f), vec2(0.125f));               // 275..325
        named["A"]->select();
        // Asking for the visualisations in this order makes made[0] belong to A and made[1] to B,
        // which the tests rely on.
        item(0).getVisualization();
        item(1).getVisualization();
        KeyPriority::get() = 1;
    }

    void TearDown() override
    {
        Draw::resetStats();
        CustomLayoutFixture::TearDown();
    }

    // The editor drawn on a grey 400 × 400 target, read back top row first.
    Surface render()
    {
        auto fbo = gl::Fbo::create(400, 400);
        {
            gl::ScopedFramebuffer framebuffer(fbo);
            gl::ScopedViewport viewport(ivec2(400, 400));
            Draw::clear(Color(0.5f, 0.5f, 0.5f));
            ViewStack::push(vec2(400, 400), vec2(0.0f));
            ui->draw();
            // The batch is flushed while the target, viewport and view are still in place; later
            // it would be drawn elsewhere or not at all.
            Draw::flush();
            ViewStack::pop();
        }
        return fbo->readPixels8u();
    }

    // Alpha is left out of the comparison.
    static bool near(ColorA8u a, ColorA8u b, int tolerance = 3)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
};

TEST_F(CustomPreviewDrawTest, playingDrawsOnlyTheVisualisations)
{
    isPlaying = true;
    const Surface px = render();
    EXPECT_EQ(made[0]->draws, 1);
    EXPECT_EQ(made[1]->draws, 1);
    int other = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const ColorA8u c = px.getPixel({x, y});
            const bool grey = near(c, ColorA8u(128, 128, 128, 255), 2);
            const bool red = near(c, ColorA8u(255, 0, 0, 255), 2);
            // Counts pixels that are neither background nor item, so an outline or handle drawn
            // while playing would raise it above 0.
            other += !grey && !red;
        }
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(near(px.getPixel({200, 200}), ColorA8u(255, 0, 0, 255)));
    // Two pixels outside A, whose corner is at 150.
    EXPECT_TRUE(near(px.getPixel({148, 148}), ColorA8u(128, 128, 128, 255)));
}

TEST_F(CustomPreviewDrawTest, pausedTheActiveItemIsFilledAndOutlined)
{
    // A transparent visualisation leaves the fill visible, while its draw call is still counted.
    made[0]->colour = ColorA(0, 0, 0, 0);
    const Surface px = render();
    // The block's blue wash under the item's black fill at 0.8.
    const ColorA8u fill = px.getPixel({200, 200});
    // Black at 0.8 leaves a fifth of what lies beneath: the washed grey of about (115, 125, 135)
    // becomes (23, 25, 27).
    EXPECT_TRUE(near(fill, ColorA8u(23, 25, 27, 255))) << fill;
    int whiteAcross = 0;
    // Walks across A's left edge at x = 150. Exactly two white pixels mean an outline two pixels
    // wide.
    for (int x = 145; x <= 155; ++x)
        whiteAcross += near(px.getPixel({x, 200}), ColorA8u(255, 255, 255, 255), 2);
    EXPECT_EQ(whiteAcross, 2);
    // The inactive item shows its visualisation.
    EXPECT_TRUE(near(px.getPixel({300, 300}), ColorA8u(255, 0, 0, 255)));
    EXPECT_EQ(made[0]->draws, 1);
    EXPECT_EQ(made[1]->draws, 1);
}

TEST_F(CustomPreviewDrawTest, rightClickOpensTheItemMenu)
{
    auto down = mouseAt(vec2(200, 200), fw::MouseEvent::Right);
    ui->mouseDown(down);
    auto up = mouseAt(vec2(200, 200), fw::MouseEvent::Right);
    ui->mouseUp(up);
    EXPECT_TRUE(up.isHandled());
    ASSERT_NE(Menu::getOpenMenu(), nullptr);
    // Closed here, so that the null check at the end shows that the release on empty ground opened
    // no menu.
    Menu::getOpenMenu()->close();
    auto empty = mouseAt(vec2(10, 10), fw::MouseEvent::Right);
    ui->mouseUp(empty);
    EXPECT_FALSE(empty.isHandled());
    EXPECT_EQ(Menu::getOpenMenu(), nullptr);
}

} // namespace
} // namespace ks::test
