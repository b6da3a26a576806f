/*
 * Draws the animated monitor into a 96 × 64 target and judges it by the pixels that come back. The
 * preview is paused at time 500, halfway through elements that run from 0 to 1000, so one update
 * followed by one draw gives a fixed picture. Tests add a group with a red picture, select it and
 * count lit or red pixels, since the exact shape of a prop does not matter here.
 */
#include "MonitorFixture.h"

#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "preview/AnimatedMonitor.h"

namespace ks {
namespace {

using test::MonitorFixture;

// A picture element that no strip can show.
class UnfitElement : public test::PassElement {
public:
    using PassElement::PassElement;
    // Refuses every segment while the picture itself stays drawable, so a test can tell whether
    // the monitor asked before drawing.
    bool isCompatible(const DeviceSegment&) override { return false; }
};

class AnimatedMonitorDrawTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        settings->previewPlay = false;
        settings->previewMode = 0;
        currentTime = 500;
        monitor = AnimatedMonitor::create(parent, parent, vec2(0.0f), list, [](bool) {});
    }

    std::vector<vec4> frame()
    {
        return render(ivec2(96, 64), [&] {
            monitor->update();
            monitor->draw();
        });
    }

    Rectf parent{0, 0, 96, 64};
    std::shared_ptr<AnimatedMonitor> monitor;
};

TEST_F(AnimatedMonitorDrawTest, aPausedPoiIsDrawnInsideTheSquareOnly)
{
    auto red = picture(0, 1000, test::plainTexture(ColorA8u(255, 0, 0, 255)));
    addGroup("P", 136, {red});
    list->selectGroupAt(0);
    // The square takes the smaller side, 64, and is centred: (96 − 64) / 2 = 16 is left free on
    // each side.
    ASSERT_EQ(monitor->rect, Rectf(16, 0, 80, 64));
    const auto pixels = frame();
    int inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const vec4& p = pixels[static_cast<size_t>(y * 96 + x)];
            const bool lit = p.r + p.g + p.b > 0.05f;
            if (x < 16 || x >= 80) {
                EXPECT_FALSE(lit) << x << "," << y;
            } else if (lit) {
                ++inside;
                // Red has to outweigh green and blue together, which lets darker edge pixels pass
                // but no other colour.
                EXPECT_GT(p.r, p.g + p.b) << x << "," << y;
            }
        }
    // Without a minimum count an empty frame would pass all the checks above.
    EXPECT_GT(inside, 20);
}

TEST_F(AnimatedMonitorDrawTest, thePropLiesOverTheBackgroundItsOwnerLeftInTheBatch)
{
    // The preview panel fills its area with black through the batch before the monitor draws.
    const ColorA grey(0.2f, 0.2f, 0.2f, 1.0f);
    for (int type : {136, 4, 32}) {
        SCOPED_TRACE(type);
        list->modifyGroups([](std::vector<TrackGroupRef>& groups) { groups.clear(); });
        addGroup("P", type, {picture(0, 1000, test::plainTexture(ColorA8u(255, 0, 0, 255)))});
        list->selectGroupAt(0);
        const auto pixels = render(ivec2(96, 64), [&] {
            monitor->update();
            // The rectangle is still waiting in the batch when the monitor draws. If it were
            // flushed after the prop, the grey would cover the red and the count below would fail.
            Draw::rect(parent, grey);
            monitor->draw();
        });
        int red = 0;
        for (const vec4& p : pixels)
            red += p.r > 0.5f && p.g < 0.15f && p.b < 0.15f;
        EXPECT_GT(red, 20);
        // The first pixel is at x = 0, outside the centred square that starts at 16.
        EXPECT_NEAR(pixels[0].r, 0.2f, 0.01f) << "the background stays where no prop is";
    }
}

TEST_F(AnimatedMonitorDrawTest, anUnfitElementIsSkippedOnAOneTrackPoi)
{
    auto e = std::make_shared<UnfitElement>(test::plainTexture(ColorA8u(255, 0, 0, 255)), 1000.0, 0.0, 8.0);
    e->setTimes(0, 1000);
    addGroup("P", 136, {e});
    list->selectGroupAt(0);
    EXPECT_EQ(litPixels(frame()), 0);
}

TEST_F(AnimatedMonitorDrawTest, anUnfitElementIsDrawnOnAPoiOfSeveralTracks)
{
    auto group = addGroup("P", 136);
    DeviceConfig twoStrips(136);
    auto segment = twoStrips.mergeSegments();
    // Two copies of the merged segment give the group two tracks. Only the first gets the element,
    // and here its refusal must not keep it from being drawn, unlike on the one-track poi above.
    twoStrips.setSegments({segment, segment});
    group->setDeviceConfig(twoStrips);
    ASSERT_EQ(group->getTrackCount(), 2);
    auto e = std::make_shared<UnfitElement>(test::plainTexture(ColorA8u(255, 0, 0, 255)), 1000.0, 0.0, 8.0);
    e->setTimes(0, 1000);
    group->getTracks()[0]->addElement(e, false);
    list->selectGroupAt(0);
    // The merged track draws its pieces through the realtime batch, as the application sets it up.
    DrawRealtime::init();
    EXPECT_GT(litPixels(frame()), 0);
}

} // namespace
} // namespace ks
