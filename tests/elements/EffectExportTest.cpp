/*
 * Checks six kinds of effect element through what they export: pixel surfaces from getSurface,
 * where columns run along time and rows along the segment, and text scripts from getQsfScript. A
 * typical test constructs an element, gives it a time span with setTimes, and compares the result
 * with values worked out by hand. Other tests cover the state around the export: change detection,
 * equality, period limits, keep-size scaling and cloning. None of them calls getTexture, so plain
 * TEST cases without a graphics fixture are enough.
 */
#include "TestElements.h"

#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ks {
namespace {

using test::segmentOf;

// The row defaults to 0 because many surfaces here repeat the same colours in every row; tests
// that care about the height pass the last row explicitly.
ColorA8u pixel(const Surface& s, int x, int y = 0)
{
    return s.getPixel({x, y});
}

// Takes ints so that callers can write plain literals without narrowing casts. Values must lie in
// 0 to 255, since the cast would wrap anything else, and alpha is fixed at 255.
ColorA8u rgb(int r, int g, int b)
{
    return ColorA8u{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

// Builds new default elements on each call, so tests can modify them freely and two calls never
// share an object. The order must match the kinds array in the construction test, which pairs the
// two lists by index.
std::vector<std::shared_ptr<AbstractElement>> oneOfEachKind()
{
    return {std::make_shared<RqSolidElement>(),   std::make_shared<RqGradientElement>(),
            std::make_shared<RqFlashElement>(),   std::make_shared<RqRainbowElement>(),
            std::make_shared<RqDotsElement>(),    std::make_shared<RqPulseElement>()};
}

TEST(EffectElements, constructionSetsKindAndLeavesNoTemplate)
{
    const ElementType kinds[] = {ElementType::RqSolid, ElementType::RqGradient, ElementType::RqFlash,
                                 ElementType::RqRainbow, ElementType::RqDots, ElementType::RqPulse};
    auto elements = oneOfEachKind();
    // The bound comes from the element list, so a kind added to oneOfEachKind needs its entry in
    // kinds as well, or the index runs past the array.
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_TRUE(elements[i]->isType(kinds[i]));
        EXPECT_FALSE(elements[i]->isTemplate());
        EXPECT_TRUE(elements[i]->fboResize);
        EXPECT_TRUE(elements[i]->dirty);
    }
}

TEST(EffectElements, nextCheckAfterSetTimesReportsAChangeAndCallsListeners)
{
    for (auto& e : oneOfEachKind()) {
        int calls = 0;
        // The listener captures a counter local to this pass, while the element lives until the
        // whole loop ends, so no check may run on the element after its own pass.
        e->changeListeners.push_back([&] { ++calls; });
        e->setTimes(0, 1000);
        EXPECT_TRUE(e->checkChanged());
        EXPECT_FALSE(e->checkChanged());
        // The same times again still count as a change.
        e->setTimes(0, 1000);
        EXPECT_TRUE(e->checkChanged());
        // Three checks ran but only two returned true; the unchanged one in the middle must not
        // add a notification.
        EXPECT_EQ(calls, 2);
    }
}

TEST(EffectElements, parameterChangesAreDetectedOnce)
{
    auto flash = std::make_shared<RqFlashElement>();
    flash->setTimes(0, 100);
    // Uses up the change left by setTimes, so that the next true result can only come from the new
    // ratio. The dots and solid blocks below do the same.
    flash->checkChanged();
    flash->ratio = 20;
    EXPECT_TRUE(flash->checkChanged());
    EXPECT_FALSE(flash->checkChanged());

    auto dots = std::make_shared<RqDotsElement>();
    dots->setTimes(0, 100);
    dots->checkChanged();
    dots->spacing = 4;
    EXPECT_TRUE(dots->checkChanged());

    auto solid = std::make_shared<RqSolidElement>();
    solid->setTimes(0, 100);
    solid->checkChanged();
    solid->color.g = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(solid->checkChanged());
    EXPECT_TRUE(solid->checkChanged()); // NaN never equals its copy
}

TEST(EffectElements, solidPixelsTruncateWhileItsScriptRounds)
{
    // Green at 0.5 gives 127.5 of 255, which tells the two conversions apart: the surface drops
    // the fraction and holds 127, while the script rounds up to 128.
    RqSolidElement solid(Color(1.0f, 0.5f, 0.0f));
    solid.setTimes(0, 1000);
    const Surface s = solid.getSurface(segmentOf(5));
    // A single colour needs just one column; the height of 5 comes from the segment.
    ASSERT_EQ(s.getWidth(), 1);
    ASSERT_EQ(s.getHeight(), 5);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(pixel(s, 0, y), rgb(255, 127, 0));
    EXPECT_EQ(solid.getQsfScript("B"), "0ms: setrgb B 0ms > 255, 128, 0\n");

    RqSolidElement byDefault;
    // Only the start time appears in the script of a solid; the end at 2000 leaves no line.
    byDefault.setTimes(1500, 2000);
    EXPECT_EQ(byDefault.getQsfScript("AB"), "1500ms: setrgb AB 0ms > 0, 171, 255\n");
}

TEST(EffectElements, solidColumnLastsScaleOneWithoutLimits)
{
    RqSolidElement solid;
    // The second argument is the column time in microseconds at scale one. A solid keeps scale
    // one, so both the plain and the limited query return 350 unchanged.
    auto s = segmentOf(10, 350.0, 1000.0);
    EXPECT_DOUBLE_EQ(solid.getDeviceScaleMicroS(s), 350.0);
    EXPECT_DOUBLE_EQ(solid.getLimitedScaleMicroS(s), 350.0);
}

TEST(EffectElements, exportSurfacesKeepRawColoursOnWauStrips)
{
    RqSolidElement solid(Color(0.2f, 0.4f, 0.6f));
    // The last argument marks the segment as a WAU strip. Moving to it switches wauMode on, but
    // the exported bytes must stay 0.2, 0.4 and 0.6 of 255, which are 51, 102 and 153.
    const auto wau = segmentOf(2, 1000, 1000, true);
    solid.segmentChanged(segmentOf(2), wau);
    EXPECT_TRUE(solid.wauMode);
    EXPECT_EQ(pixel(solid.getSurface(wau), 0), rgb(51, 102, 153));
    RqPulseElement pulse(Color(1, 0, 0), 30);
    pulse.segmentChanged(segmentOf(2), wau);
    // Column 10 is the first white column of the pulse pattern, so raw white is expected there.
    EXPECT_EQ(pixel(pulse.getSurface(wau), 10), rgb(255, 255, 255));
}

TEST(EffectElements, gradientSurfaceAndScript)
{
    // From black to white over 256 columns, each column's value equals its index, so column 128
    // must read 128. The last read uses row 2, the bottom row of three.
    RqGradientElement g(Color(0, 0, 0), Color(1, 1, 1));
    const Surface s = g.getSurface(segmentOf(3));
    ASSERT_EQ(s.getWidth(), 256);
    EXPECT_EQ(pixel(s, 0), rgb(0, 0, 0));
    EXPECT_EQ(pixel(s, 128), rgb(128, 128, 128));
    EXPECT_EQ(pixel(s, 255, 2), rgb(255, 255, 255));

    RqGradientElement named(Color(1, 0, 0), Color(0, 0, 1));
    // The first script line sets the start colour with no fade, and the second fades to the end
    // colour over the element's length, 5000 - 1000 = 4000 ms.
    named.setTimes(1000, 5000);
    EXPECT_EQ(named.getQsfScript("AB"), "# gradient\n"
                                        "1000ms: setrgb AB 0ms > 255, 0, 0\n"
                                        "1000ms: setrgb AB 4000ms > 0, 0, 255\n");
}

TEST(EffectElements, gradientColumnTimeSpansTheElementWithoutOverflow)
{
    RqGradientElement g;
    // Forty minutes are 2,400,000 ms, or 2.4 billion microseconds, which is more than a 32-bit int
    // can hold. The expected value starts from 40.0 so that it is computed in doubles: 2.4e9 / 256
    // columns / 1000 = 9375.
    const int fortyMinutes = 40 * 60 * 1000;
    g.setTimes(0, fortyMinutes);
    const auto s = segmentOf(10, 1000.0);
    const double expected = 40.0 * 60 * 1000 * 1000 / 256 / 1000.0;
    EXPECT_DOUBLE_EQ(g.getScaleMicroS(s), expected);
    // The scale field must hold the same value once getScaleMicroS has run, so it is read after
    // that call.
    EXPECT_DOUBLE_EQ(g.scale, expected);
}

TEST(EffectElements, flashScript)
{
    struct Case {
        int duration;
        int ratio;
        std::string expected;
    };
    // Shared start of the expected scripts: the loop lasts 1000 ms, the whole 100 ms periods that
    // fit into each duration below.
    const std::string loop = "# flash\n0ms: loop 1000ms\n\t0ms: setrgb AB 0ms > 255, 0, 0\n";
    // Time left after the loop is written out line by line. With 1050 ms the switch at 1030 still
    // falls inside the element; with 1020 ms it does not, so only the first colour follows; with
    // 1000 ms nothing is left. Ratio 0 keeps the first colour's line and puts the second at the
    // same 0 ms.
    const Case cases[] = {
        {1050, 30,
         loop + "\t30ms: setrgb AB 0ms > 0, 0, 255\n\t100ms: end \n"
                "1000ms: setrgb AB 0ms > 255, 0, 0\n"
                "1030ms: setrgb AB 0ms > 0, 0, 255\n"},
        {1020, 30,
         loop + "\t30ms: setrgb AB 0ms > 0, 0, 255\n\t100ms: end \n"
                "1000ms: setrgb AB 0ms > 255, 0, 0\n"},
        {1000, 30, loop + "\t30ms: setrgb AB 0ms > 0, 0, 255\n\t100ms: end \n"},
        {1000, 0, loop + "\t0ms: setrgb AB 0ms > 0, 0, 255\n\t100ms: end \n"},
    };
    for (const Case& c : cases) {
        RqFlashElement f(Color(1, 0, 0), Color(0, 0, 1), c.ratio, 100);
        f.setTimes(0, c.duration);
        EXPECT_EQ(f.getQsfScript("AB"), c.expected) << c.duration;
    }
}

TEST(EffectElements, flashSwitchTimeIsTruncatedInDoubles)
{
    // Reads the time of the colour switch from the second tab-indented line, the one after the
    // first colour. stoi stops at the "ms" suffix. One full period is needed, because only lines
    // inside the loop are indented.
    auto switchLine = [](int ratio) {
        RqFlashElement f(Color(1, 1, 1), Color(0, 0, 0), ratio, 100);
        f.setTimes(0, 100);
        const std::string script = f.getQsfScript("A");
        const auto second = script.find('\t', script.find('\t') + 1);
        return std::stoi(script.substr(second + 1));
    };
    for (int ratio = 0; ratio <= 100; ++ratio) {
        // For ratios 29 and 58 the product in doubles lands just below the whole number, and
        // truncation takes it down to 28 and 57. Rounding, or integer arithmetic, would change
        // these two results.
        const int expected = ratio == 29 ? 28 : ratio == 58 ? 57 : ratio;
        EXPECT_EQ(switchLine(ratio), expected) << ratio;
    }
}

TEST(EffectElements, flashSurfaceAndColours)
{
    // Ratio 50 of 100 columns puts the first colour in columns 0 to 49 and the second from column
    // 50 on.
    RqFlashElement f(Color(1, 0, 0), Color(0, 1, 0), 50, 100);
    const Surface s = f.getSurface(segmentOf(2));
    ASSERT_EQ(s.getWidth(), 100);
    EXPECT_EQ(pixel(s, 49), rgb(255, 0, 0));
    EXPECT_EQ(pixel(s, 50), rgb(0, 255, 0));
    // A flash reports its first colour as the end colour, not the second one.
    EXPECT_EQ(f.getColorEnd(), Color(1, 0, 0));
    // With ratio 0 no column is left for the first colour, so column 0 already shows the second.
    RqFlashElement none(Color(1, 0, 0), Color(0, 1, 0), 0, 100);
    EXPECT_EQ(pixel(none.getSurface(segmentOf(1)), 0), rgb(0, 255, 0));
}

TEST(EffectElements, nonPositivePeriodsNeverDivideByZero)
{
    for (int period : {0, -5}) {
        RqFlashElement f(Color(1, 0, 0), Color(0, 0, 1), 50, period);
        f.setTimes(0, 10);
        EXPECT_EQ(f.period, period); // kept for saving
        EXPECT_NO_THROW(f.getQsfScript("A"));
        // The calculation uses a period of 1 ms here: 1000 microseconds over 100 columns are 10
        // per column, divided by the segment's 1000. The script agrees by ending its loop at 1 ms,
        // while the field itself keeps the given value.
        EXPECT_DOUBLE_EQ(f.getScaleMicroS(segmentOf(1)), 10.0 / 1000.0);
        EXPECT_NE(f.getQsfScript("A").find("\t1ms: end \n"), std::string::npos);

        RqRainbowElement r(Color(1, 0, 0), period);
        r.setTimes(0, 10);
        EXPECT_EQ(r.period, period);
        EXPECT_NO_THROW(r.getQsfScript("A"));
        EXPECT_GT(r.getScaleMicroS(segmentOf(1)), 0.0);
    }
}

TEST(EffectElements, keepSizeRescalesThePeriod)
{
    struct Case {
        int oldEnd;
        int newEnd;
        int period;
        int expected;
    };
    // With keep-size on, the period follows the element's length: 100 * 2000 / 1000 = 200.
    // Shrinking to 50 ms would give 5, which is raised to 10.
    const Case cases[] = {
        {1000, 2000, 100, 200},   // ten periods kept
        {1000, 50, 100, 10},      // never below 10 ms
        {1000, 3000, 1000, 3000}, // one turn kept
    };
    const auto s = segmentOf(10);
    for (const Case& c : cases) {
        RqFlashElement f(Color(1, 0, 0), Color(0, 0, 0), 50, c.period);
        RqRainbowElement r(Color(1, 0, 0), c.period);
        // The casts give both pointers one type, which the braced list needs for deduction.
        for (AbstractElement* e : {static_cast<AbstractElement*>(&f), static_cast<AbstractElement*>(&r)}) {
            e->setTimes(0, c.oldEnd);
            // Keep-size is switched on after the old span is in place, so the resize below is
            // measured against that span.
            e->setKeepOrigSize(true, s);
            EXPECT_TRUE(e->isKeepOrigSize());
            e->setEndTime(c.newEnd, s);
        }
        EXPECT_EQ(f.period, c.expected) << c.newEnd;
        EXPECT_EQ(r.period, c.expected) << c.newEnd;
    }
    RqRainbowElement wide(Color(1, 0, 0), 1000);
    wide.setTimes(0, 1000);
    // The very small second argument pushes the period up, and it stops at 60000. Once the element
    // is a template, the same call leaves the period alone.
    wide.updateScaleForOrigSize(s, 0.001);
    EXPECT_EQ(wide.period, 60000);
    wide.templateElement = true;
    wide.updateScaleForOrigSize(s, 1.0);
    EXPECT_EQ(wide.period, 60000);
}

TEST(EffectElements, dotsRepeatAfterTheirSpacing)
{
    // The repeat time is two 1 ms steps, one lit and one dark, plus the spacing cut to whole
    // milliseconds: a spacing of 2.7 gives 2 + 2 = 4.
    for (auto [spacing, repeat] : {std::pair{0.0, 2}, std::pair{2.7, 4}, std::pair{-3.0, -1}}) {
        RqDotsElement d(Color(0, 1, 0), spacing);
        // The loop starts at the element's start and lasts 600 - 100 = 500 ms, whatever the
        // spacing.
        d.setTimes(100, 600);
        EXPECT_EQ(d.getQsfScript("A"), "# dots\n"
                                       "100ms: loop 500ms\n"
                                       "\t0ms: setrgb A 0ms > 0, 255, 0\n"
                                       "\t1ms: setrgb A 0ms > 0, 0, 0\n"
                                       "\t" + std::to_string(repeat) + "ms: end \n")
            << spacing;
    }
    RqDotsElement d(Color(0, 1, 0), 0.0);
    const Surface s = d.getSurface(segmentOf(100));
    EXPECT_EQ(s.getWidth(), 2);
    EXPECT_EQ(s.getHeight(), 100);
    EXPECT_EQ(pixel(s, 0, 99), rgb(0, 255, 0));
    EXPECT_EQ(pixel(s, 1, 99), rgb(0, 0, 0));
    // A dots column lasts 1 ms, so 1000 microseconds on a 500 microsecond segment make a scale of
    // 2.
    EXPECT_DOUBLE_EQ(d.getScaleMicroS(segmentOf(1, 500.0)), 2.0);
}

TEST(EffectElements, pulsePeriodBelow24IsRefused)
{
    // Written as try and catch because the message is checked too, which EXPECT_THROW cannot do.
    try {
        RqPulseElement p(Color(1, 0, 0), 23);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Period must be >= 24.");
    }
    // The fixed pattern takes 24 ms and spacing is whatever the period adds to it: 24 gives 0, 40
    // gives 16 and the default 30 gives 6.
    RqPulseElement p(Color(1, 0, 0), 24);
    EXPECT_DOUBLE_EQ(p.spacing, 0.0);
    EXPECT_THROW(p.setPeriod(23), std::invalid_argument);
    // A refused period must leave the old one in place.
    EXPECT_EQ(p.period, 24);
    p.setPeriod(40);
    EXPECT_DOUBLE_EQ(p.spacing, 16.0);
    EXPECT_DOUBLE_EQ(RqPulseElement().spacing, 6.0);
}

TEST(EffectElements, pulsePatternAndScript)
{
    RqPulseElement p(Color(0, 0, 1), 24);
    p.setTimes(0, 240);
    const Surface s = p.getSurface(segmentOf(1));
    ASSERT_EQ(s.getWidth(), 24);
    // One period is ten dark columns, two white ones at 10 and 11, ten dark ones and two in the
    // element's colour at 22 and 23. The script below switches at the same offsets: 0, 10, 12 and
    // 22.
    for (int x = 0; x < 24; ++x) {
        const auto expected = (x == 10 || x == 11) ? rgb(255, 255, 255) : x >= 22 ? rgb(0, 0, 255) : rgb(0, 0, 0);
        EXPECT_EQ(pixel(s, x), expected) << x;
    }
    EXPECT_EQ(p.getQsfScript("B"), "# pulse\n"
                                   "0ms: loop 240ms\n"
                                   "\t0ms: setrgb B 0ms > 0, 0, 0\n"
                                   "\t10ms: setrgb B 0ms > 255, 255, 255\n"
                                   "\t12ms: setrgb B 0ms > 0, 0, 0\n"
                                   "\t22ms: setrgb B 0ms > 0, 0, 255\n"
                                   "\t24ms: end \n");
}

TEST(EffectElements, rainbowScriptOfARedTurn)
{
    RqRainbowElement r(Color(1, 0, 0), 600);
    EXPECT_FLOAT_EQ(r.hue, 0.0f);
    EXPECT_FLOAT_EQ(r.saturation, 1.0f);
    EXPECT_FLOAT_EQ(r.value, 1.0f);
    // A turn of 600 ms is six fades of 100 ms. Three turns fit into 2000 ms, so the loop lasts
    // 1800 ms and the remaining fades follow it singly, including one that starts exactly at 2000.
    r.setTimes(0, 2000);
    EXPECT_EQ(r.getQsfScript("AB"), "# rainbow\n"
                                    "0ms: setrgb AB 0ms > 255, 0, 0\n"
                                    "0ms: loop 1800ms\n"
                                    "\t0ms: setrgb AB 100ms > 255, 255, 0\n"
                                    "\t100ms: setrgb AB 100ms > 0, 255, 0\n"
                                    "\t200ms: setrgb AB 100ms > 0, 255, 255\n"
                                    "\t300ms: setrgb AB 100ms > 0, 0, 255\n"
                                    "\t400ms: setrgb AB 100ms > 255, 0, 255\n"
                                    "\t500ms: setrgb AB 100ms > 255, 0, 0\n"
                                    "\t600ms: end \n"
                                    "1800ms: setrgb AB 100ms > 255, 255, 0\n"
                                    "1900ms: setrgb AB 100ms > 0, 255, 0\n"
                                    "2000ms: setrgb AB 100ms > 0, 255, 255\n");
}

TEST(EffectElements, rainbowWithoutAWholeTurnWritesNoLoop)
{
    RqRainbowElement r(Color(1, 0, 0), 600);
    r.setTimes(0, 500);
    const std::string script = r.getQsfScript("A");
    EXPECT_EQ(script.find("loop"), std::string::npos);
    // Fades of 100 ms while time remains: at 0, 100, ..., 500.
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2 + 6);

    RqRainbowElement green(Color(0, 1, 0), 600);
    // Green sits at a third of the hue circle, two of its six sections, and so exactly on a
    // section boundary.
    EXPECT_NEAR(green.hue, 1.0f / 3.0f, 1e-6);
    green.setTimes(0, 2000);
    // On a boundary: no lead-in fade, the loop follows the start colour.
    std::istringstream lines(green.getQsfScript("A"));
    std::string line;
    // Skips the header and the start colour to reach the third line.
    for (int i = 0; i < 3; ++i)
        std::getline(lines, line);
    EXPECT_EQ(line, "0ms: loop 1800ms");
}

TEST(EffectElements, rainbowSurface)
{
    // The strip has 600 columns although the period is 1000. Column 300 is half a turn from red,
    // which is cyan.
    RqRainbowElement r(Color(1, 0, 0), 1000);
    const Surface s = r.getSurface(segmentOf(4));
    ASSERT_EQ(s.getWidth(), 600);
    EXPECT_EQ(pixel(s, 0), rgb(255, 0, 0));
    EXPECT_EQ(pixel(s, 300, 3), rgb(0, 255, 255));
    // A rainbow reports black at both ends, not its base colour.
    EXPECT_EQ(r.getColorStart(), Color(0, 0, 0));
    EXPECT_EQ(r.getColorEnd(), Color(0, 0, 0));
}

TEST(EffectElements, equality)
{
    RqSolidElement a(Color(1, 0, 0)), b(Color(1, 0, 0));
    a.setTimes(0, 100);
    b.setTimes(500, 900);
    // Solids compare equal in spite of different start times and lengths. The flashes below differ
    // in start alone and the gradients in length alone, and neither pair may be equal.
    EXPECT_TRUE(a.isEqual(std::make_shared<RqSolidElement>(b)));

    auto flash = [](int start) {
        auto f = std::make_shared<RqFlashElement>();
        f->setTimes(start, start + 100);
        return f;
    };
    EXPECT_TRUE(flash(0)->isEqual(flash(0)));
    EXPECT_FALSE(flash(0)->isEqual(flash(10)));

    auto gradient = [](int end) {
        auto g = std::make_shared<RqGradientElement>();
        g->setTimes(0, end);
        return g;
    };
    EXPECT_TRUE(gradient(100)->isEqual(gradient(100)));
    EXPECT_FALSE(gradient(100)->isEqual(gradient(200)));

    for (auto& e : oneOfEachKind()) {
        EXPECT_FALSE(e->hasSameParams(nullptr));
        EXPECT_FALSE(e->isEqual(nullptr));
        EXPECT_TRUE(e->hasSameParams(e.get()));
        // A second set of defaults makes the comparison one of values: equal kinds must match
        // although they are separate objects.
        for (auto& other : oneOfEachKind())
            EXPECT_EQ(e->hasSameParams(other.get()), e->type == other->type);
    }
}

TEST(EffectElements, defaultsAreShared)
{
    // Compares the pointers, so it passes only if both calls return the same object.
    EXPECT_EQ(RqSolidElement::getDefault(), RqSolidElement::getDefault());
    EXPECT_EQ(RqRainbowElement::getDefault(), RqRainbowElement::getDefault());
    EXPECT_EQ(RqPulseElement::getDefault()->period, 30);
    EXPECT_EQ(RqGradientElement::getDefault()->colorEnd, Color(1.0f, 0.0f, 0.57f));
}

TEST(EffectElements, clonesAreNeverTemplatesAndCarryNoFramebuffer)
{
    for (auto& e : oneOfEachKind()) {
        // Both flags are set to the opposite of what a new element has, so a clone that merely
        // copied them would fail.
        e->templateElement = true;
        e->fboResize = false;
        auto copy = e->clone();
        EXPECT_FALSE(copy->templateElement);
        EXPECT_TRUE(copy->fboResize);
        EXPECT_EQ(copy->fbo, nullptr);
        EXPECT_TRUE(copy->hasSameParams(e.get()));
    }
}

TEST(EffectElements, rainbowExportCopyHasItsColoursWithoutRendering)
{
    RqRainbowElement r(Color(0, 0, 1), 1000);
    r.setTimes(0, 1000);
    auto copy = r.cloneForExport();
    auto data = copy->getExportData(segmentOf(1));
    EXPECT_EQ(pixel(data->surface, 0), rgb(0, 0, 255));
    // A base colour written straight into the field (as a panel does) is exported too.
    r.colorStart = Color(0, 1, 0);
    // Writing the field goes round setColor, so both the surface and the script must pick up the
    // new base colour by themselves.
    EXPECT_EQ(pixel(r.getSurface(segmentOf(1)), 0), rgb(0, 255, 0));
    EXPECT_NE(r.getQsfScript("A").find("0ms: setrgb A 0ms > 0, 255, 0\n"), std::string::npos);
}

} // namespace
} // namespace ks
