/*
 * Turns test signals into waveform segments and checks them from the arithmetic up to the pixels.
 * The static helpers (step, gain, peak marks, visibility) are called directly on small inputs; the
 * rest goes through `detect`, which starts a run, waits for it to finish and then reads the
 * segments. Sample indexes become milliseconds at the given rate, and sample values become heights
 * around a middle line. Drawing depends on the global view window and zoom, so the tests that draw
 * or judge visibility set those first.
 */
#include "media/PeakDetector.h"

#include "core/ViewState.h"

#include "draw/DrawFixture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks {
namespace {

// Left channel from `left`, right channel silent.
fw::audio::BufferRef bufferOf(std::size_t frames, const std::function<float(std::size_t)>& left)
{
    auto buffer = std::make_shared<fw::audio::Buffer>(frames, 2);
    for (std::size_t i = 0; i < frames; ++i)
        buffer->getChannel(0)[i] = left(i);
    return buffer;
}

// Half-scale wave with a period of 100 samples: +0.5 at 25, 125, ..., -0.5 at 75, 175, ... The
// expected positions below are built on these extremes.
float sine(std::size_t i)
{
    return static_cast<float>(0.5 * std::sin(2.0 * M_PI * static_cast<double>(i) / 100.0));
}

// `start` returns while the run goes on, so the segments are read after the wait. The check is an
// EXPECT because a function that returns a value cannot use ASSERT; after a timeout it still hands
// back whatever is there.
std::vector<WaveformSegment> detect(PeakDetector& detector, const fw::audio::BufferRef& buffer, std::uint64_t rate)
{
    detector.start(buffer, rate);
    EXPECT_TRUE(test::waitFor([&] { return detector.getState() == PeakDetector::Finished; }));
    return detector.getSegments();
}

TEST(PeakDetector, stepFollowsTheRate)
{
    // The steps equal rate / 1920 rounded down: 44100 / 1920 = 22.97 gives 22. For 1000 that would
    // be 0, so 1 is the floor; a step of 0 would never advance.
    const std::pair<std::uint64_t, int> cases[] = {{48000, 25}, {44100, 22}, {96000, 50}, {1920, 1}, {1000, 1}};
    for (const auto& [rate, step] : cases)
        EXPECT_EQ(PeakDetector::stepFor(rate), step) << rate;
}

TEST(PeakDetector, aHalfScaleSineIsNormalisedAndMarkedOncePerHalfPeriod)
{
    const auto buffer = bufferOf(1000, sine);
    const float gain = PeakDetector::computeGain(buffer->getChannel(0), 1000);
    // The largest magnitude is 0.5, and 1 / 0.5 = 2 brings it to full scale.
    EXPECT_EQ(gain, 2.0f);
    const std::vector<bool> marks = PeakDetector::markPeaks(buffer->getChannel(0), 1000, gain, 0.2f);
    std::vector<std::size_t> marked;
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i])
            marked.push_back(i);
    // The first crossing marks sample 0; each swing that ends marks its extreme.
    std::vector<std::size_t> expected = {0};
    // Runs 25, 75, ..., 925. The extreme at 975 is not expected, since the buffer ends at sample
    // 999, before the wave is back at zero.
    for (std::size_t peak = 25; peak < 950; peak += 50)
        expected.push_back(peak);
    EXPECT_EQ(marked, expected);

    // The -1.0 counts by its magnitude and ends the scan, so the 3.0 behind it has no say in the
    // gain.
    const float full[] = {0.2f, -1.0f, 3.0f};
    EXPECT_EQ(PeakDetector::computeGain(full, 3), 1.0f) << "the scan stops at a sample of exactly 1";
    // A peak of zero gives no usable divisor, so silence keeps a gain of 1, and without a swing no
    // sample is marked, not even sample 0.
    const float silence[] = {0.0f, 0.0f};
    EXPECT_EQ(PeakDetector::computeGain(silence, 2), 1.0f);
    const std::vector<bool> none = PeakDetector::markPeaks(silence, 2, 1.0f, 0.2f);
    EXPECT_EQ(none, std::vector<bool>(2, false));
}

TEST(PeakDetector, segmentsCloseEveryTwoAndAHalfSecondsAt48k)
{
    PeakDetector detector;
    // One frame more than 2.5 s (120000 frames at 48000 Hz), so that a second segment opens and
    // holds a single point, at sample 120000 = 2500 ms.
    const auto segments = detect(detector, bufferOf(120001, [](std::size_t) { return 0.0f; }), 48000);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].start, 0u);
    // Ends are whole milliseconds cut down: 119976 / 48 = 2499.5 gives 2499. The next segment
    // starts one higher.
    EXPECT_EQ(segments[0].end, 2499u);
    // 4800 regular points and the sample after the last of them.
    ASSERT_EQ(segments[0].line.size(), 4801u);
    EXPECT_FLOAT_EQ(segments[0].line[4799].x, 119975.0f / 48.0f);
    EXPECT_FLOAT_EQ(segments[0].line[4800].x, 119976.0f / 48.0f);
    EXPECT_EQ(segments[1].start, 2500u);
    EXPECT_EQ(segments[1].end, 2500u);
    ASSERT_EQ(segments[1].line.size(), 1u);
    // Silence: a flat line at the height.
    for (const auto& segment : segments)
        for (const fw::vec2& p : segment.line)
            ASSERT_EQ(p.y, detector.getHeight());
    EXPECT_EQ(detector.getHeight(), 25.0f);
}

TEST(PeakDetector, peaksBetweenRegularPointsAreKept)
{
    PeakDetector detector;
    const auto segments = detect(detector, bufferOf(1000, sine), 48000);
    ASSERT_EQ(segments.size(), 1u);
    // 40 regular points (every 25th sample); the peaks (0, 25, 75, ...) all fall on them.
    EXPECT_EQ(segments[0].line.size(), 40u);
    // The last segment ends with the buffer: 1000 / 48 = 20.83, cut to 20.
    EXPECT_EQ(segments[0].end, static_cast<std::uint64_t>(1000.0f * (1.0f / 48.0f)));
    // The normalised sine spans twice the height.
    EXPECT_FLOAT_EQ(segments[0].line[1].y, 50.0f);
    EXPECT_FLOAT_EQ(segments[0].line[3].y, 0.0f);

    PeakDetector odd;
    const auto shifted = detect(odd, bufferOf(1000, [](std::size_t i) { return sine(i + 3); }), 48000);
    // Peaks now at 22, 72, ..., 922: one point each between the regular ones.
    EXPECT_EQ(shifted[0].line.size(), 40u + 19u);
}

TEST(PeakDetector, resetEndsARunAndDropsTheWaveform)
{
    PeakDetector detector;
    // Five minutes of sound with a swing at each sample, to keep the run busy when `reset` comes.
    // The state is read straight after the call, without a wait, so `reset` has to have ended the
    // run by the time it returns.
    detector.start(bufferOf(14'400'000, [](std::size_t i) { return i % 2 ? 0.5f : -0.5f; }), 48000);
    detector.reset();
    EXPECT_EQ(detector.getState(), PeakDetector::Idle);
    EXPECT_TRUE(detector.getSegments().empty());
    // Ready for the next buffer.
    EXPECT_EQ(detect(detector, bufferOf(100, sine), 48000).size(), 1u);
    // No frames means a run that finishes with no segment at all, rather than one empty segment.
    PeakDetector empty;
    EXPECT_TRUE(detect(empty, bufferOf(0, sine), 48000).empty());
}

TEST(PeakDetector, visibilityUsesTheSegmentsTimeRange)
{
    visibleStartTime = 1000;
    visibleEndTime = 2000;
    WaveformSegment closed{{fw::vec2(0, 0), fw::vec2(500, 0)}, 0, 500};
    WaveformSegment filling{{fw::vec2(2500, 0), fw::vec2(3000, 0)}, 2500, 0};
    struct Case {
        const WaveformSegment* segment;
        bool filling;
        int offset;
        bool visible;
    } cases[] = {
        {&closed, false, 0, false},     {&closed, false, 600, true},   {&closed, false, 1500, true},
        {&closed, false, 2000, false},  {&closed, false, 500, false},  {&filling, true, 0, false},
        {&filling, true, -1500, true},  // being filled, judged by its last point at 3000
        {&filling, false, -1500, false}, // the same segment closed with end 0 would not show
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeakDetector::isVisible(*c.segment, c.filling, c.offset), c.visible)
            << c.segment->start << " filling " << c.filling << " offset " << c.offset;
}

class PeakDetectorDraw : public test::DrawFixture {};

TEST_F(PeakDetectorDraw, drawsOnlyWhatIsInView)
{
    PeakDetector detector;
    detect(detector, bufferOf(4800, [](std::size_t) { return 0.0f; }), 48000);
    visibleStartTime = 0;
    visibleEndTime = 100;
    Draw::resetStats();
    detector.draw(Color(1, 0, 0), 0);
    EXPECT_GT(Draw::getStats().quads, 0);
    const Surface px = render();
    // The flat line lies at y = 25, on the border of pixel rows 24 and 25, so the brighter of the
    // two is taken. 0.8 * 255 = 204.
    const int red = std::max(px.getPixel({20, 24}).r, px.getPixel({20, 25}).r);
    EXPECT_NEAR(red, 204, 3) << "red at alpha 0.8 over black";
    EXPECT_EQ(px.getPixel({20, 10}).r, 0);

    visibleStartTime = 200;
    visibleEndTime = 300;
    Draw::resetStats();
    detector.draw(Color(1, 0, 0), 0);
    EXPECT_EQ(Draw::getStats().quads, 0);
    // The 100 ms of sound now cover 150 to 250, which overlaps the window from 200. The counter
    // was just found to be 0, so it needs no reset.
    detector.draw(Color(1, 0, 0), 150);
    EXPECT_GT(Draw::getStats().quads, 0);
}

TEST_F(PeakDetectorDraw, zoomedOutEachPixelColumnShowsTheSpanOfItsPoints)
{
    PeakDetector detector;
    // Ten seconds swinging fully every 10 ms.
    detect(detector, bufferOf(480000, [](std::size_t i) { return (i / 240) % 2 ? 1.0f : -1.0f; }), 48000);
    visibleStartTime = 0;
    visibleEndTime = 10000;
    const float zoom = timelineZoom;
    // Ten seconds fit on 64 pixels, about 156 ms per column. That is some 15 full swings in each,
    // so a column has to be lit from top to bottom.
    timelineZoom = 64.0f / 10000.0f;
    Draw::resetStats();
    detector.draw(Color(1, 0, 0), 0, fw::vec2(0.0f), fw::vec2(timelineZoom, 1.0f));
    const int quads = Draw::getStats().quads;
    const Surface px = render();
    // The zoom is global, so it is put back before the checks.
    timelineZoom = zoom;
    // A span per column instead of a line per point (4,000 of them).
    EXPECT_LE(quads, 66);
    for (int x : {1, 20, 40, 62})
        for (int y : {2, 25, 48})
            EXPECT_GT(px.getPixel({x, y}).r, 150) << x << "," << y;
}

} // namespace
} // namespace ks
