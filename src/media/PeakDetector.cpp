/*
 * Turns the first channel of a decoded buffer into polylines on a worker thread and draws the part
 * in view. The worker, tDetect, takes a gain from computeGain and marks from markPeaks, then walks
 * the samples once and appends points to segments_. draw offers each visible segment to
 * drawColumns and falls back to single lines when that declines. The segments are shared under
 * mutex_, while state_ and stop_ are atomics. A second start needs a reset before it, because
 * assigning to a thread that is still joinable ends the program.
 */
#include "media/PeakDetector.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"

#include "fw/GlState.h"

#include <algorithm>
#include <cmath>

namespace ks {

PeakDetector::~PeakDetector()
{
    reset();
}

void PeakDetector::start(fw::audio::BufferRef buffer, std::uint64_t sampleRate)
{
    // Set before the thread exists: set afterwards, it could overwrite the Finished of a worker
    // that ends at once, as with an empty buffer.
    state_ = Running;
    worker_ = std::thread([this, buffer = std::move(buffer), sampleRate] { tDetect(buffer, sampleRate); });
}

void PeakDetector::reset()
{
    // The flag stays raised until the worker is joined, then falls so that the next worker does
    // not end at its first check. Clearing the segments before the join would let the worker call
    // back() on an empty list.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    {
        std::lock_guard lock(mutex_);
        segments_.clear();
    }
    stop_ = false;
    state_ = Idle;
}

std::vector<WaveformSegment> PeakDetector::getSegments()
{
    std::lock_guard lock(mutex_);
    return segments_;
}

int PeakDetector::stepFor(std::uint64_t sampleRate)
{
    // 44.1 kHz gives 22.97, cut to 22. Below 1920 Hz the result is 0, and the limit of 1 keeps
    // tDetect from taking a remainder by zero.
    const int step = static_cast<int>(static_cast<float>(sampleRate) * 25.0f / 48000.0f);
    return std::max(step, 1);
}

float PeakDetector::computeGain(const float* samples, std::size_t count)
{
    float maximum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        maximum = std::max(maximum, std::abs(samples[i]));
        if (maximum == 1.0f)
            return 1.0f;
    }
    return maximum > 0.0f ? 1.0f / maximum : 1.0f;
}

std::vector<bool> PeakDetector::markPeaks(const float* samples, std::size_t count, float gain, float threshold,
                                          const std::atomic<bool>* stop)
{
    std::vector<bool> marks(count, false);
    int side = 0;
    std::size_t extremeIndex = 0;
    float extreme = 0.0f;
    for (std::size_t j = 0; j < count; ++j) {
        if (stop && *stop)
            return {};
        const float h = samples[j] * gain;
        if ((side == 1 && h > extreme) || (side == -1 && h < extreme)) {
            extremeIndex = j;
            extreme = h;
        }
        // Between the thresholds the side is kept, so small wobbles around zero end no swing. With
        // gain 1 and threshold 0.2, the values 0, 0.3, 0.6, 0.4, -0.3 mark index 0 on reaching 0.3
        // and index 2 on reaching -0.3.
        const int next = h > threshold ? 1 : h < -threshold ? -1 : side;
        if (next != side)
            marks[extremeIndex] = true;
        side = next;
    }
    return marks;
}

bool PeakDetector::isVisible(const WaveformSegment& segment, bool filling, int offset)
{
    std::int64_t end = static_cast<std::int64_t>(segment.end);
    if (filling)
        end = segment.line.empty() ? static_cast<std::int64_t>(segment.start)
                                   : static_cast<std::int64_t>(segment.line.back().x);
    return offset + static_cast<std::int64_t>(segment.start) < visibleEndTime && offset + end > visibleStartTime;
}

void PeakDetector::draw(const fw::Color& color, int offset, fw::vec2 origin, fw::vec2 scale)
{
    // Shapes batched earlier go out first, under the blend they were queued for.
    Draw::flush();
    const fw::gl::ScopedBlendKeepAlpha blend;
    const fw::ColorA lineColor(color, 0.8f);
    {
        // Held for the whole loop, since an append by the worker may move the segments referred to
        // here.
        std::lock_guard lock(mutex_);
        const bool building = state_ == Running;
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const WaveformSegment& segment = segments_[i];
            if (!isVisible(segment, building && i + 1 == segments_.size(), offset))
                continue;
            if (drawColumns(segment, lineColor, offset, origin, scale))
                continue;
            for (std::size_t p = 1; p < segment.line.size(); ++p)
                Draw::line(origin + segment.line[p - 1] * scale, origin + segment.line[p] * scale, lineColor, false,
                           1.0f);
        }
    }
    // Drawn while the blend above holds.
    Draw::flush();
}

bool PeakDetector::drawColumns(const WaveformSegment& segment, const fw::ColorA& color, int offset, fw::vec2 origin,
                               fw::vec2 scale)
{
    const std::vector<fw::vec2>& line = segment.line;
    if (line.size() < 2 || scale.x <= 0.0f)
        return false;
    // Zoomed in far enough for a pixel or more between points, the lines show every peak.
    const float spacing = (line.back().x - line.front().x) / static_cast<float>(line.size() - 1);
    // Points 0.5 ms apart at 0.1 pixels per ms lie 0.05 pixels apart, so they are gathered into
    // columns of 10 ms.
    if (spacing * scale.x >= 1.0f)
        return false;
    // Zoomed out, a line per point is thinner than a pixel and far too many: each pixel column
    // shows the span its points cover. A column is 1 / scale.x ms.
    const float column = 1.0f / scale.x;
    const float first = static_cast<float>(visibleStartTime - offset) - column;
    const float last = static_cast<float>(visibleEndTime - offset) + column;
    // The search needs ascending x, which holds because tDetect appends in sample order. The step
    // back takes in the point before the range, so that the first column joins on to it.
    auto it = std::lower_bound(line.begin(), line.end(), first,
                               [](const fw::vec2& p, float x) { return p.x < x; });
    if (it != line.begin())
        --it;
    const float minHeight = 1.0f / std::max(ViewStack::getContentScale(), 1.0f);
    auto flush = [&](float index, float low, float high) {
        const float x1 = origin.x + index;
        const float y1 = origin.y + low * scale.y;
        const float y2 = std::max(origin.y + high * scale.y, y1 + minHeight);
        Draw::rect(fw::Rectf(x1, y1, x1 + 1.0f, y2), color);
    };
    float index = std::floor(it->x / column);
    float low = it->y;
    float high = it->y;
    float previous = it->y;
    for (; it != line.end() && it->x <= last; ++it) {
        const float at = std::floor(it->x / column);
        if (at != index) {
            flush(index, low, high);
            index = at;
            // Each column starts from the last point before it, so steep edges leave no gaps.
            low = high = previous;
        }
        low = std::min(low, it->y);
        high = std::max(high, it->y);
        previous = it->y;
    }
    // A column is drawn when the next one begins, so the last one is still waiting here.
    flush(index, low, high);
    return true;
}

void PeakDetector::tDetect(fw::audio::BufferRef buffer, std::uint64_t sampleRate)
{
    msPerSample_ = 1.0f / (static_cast<float>(sampleRate) / 1000.0f);
    const std::size_t count = std::min(buffer->getNumFramesWritten(), buffer->getNumFrames());
    if (count == 0 || buffer->getNumChannels() == 0) {
        state_ = Finished;
        return;
    }
    const float* x = buffer->getChannel(0);
    const int step = stepFor(sampleRate);
    const float gain = computeGain(x, count);
    const std::vector<bool> marks = markPeaks(x, count, gain, threshold_, &stop_);
    // A stopped markPeaks returns an empty list, which the loop below must not index.
    if (stop_) {
        state_ = Idle;
        return;
    }

    const float ms = msPerSample_;
    // With height 25, silence lies at y 25 and full swings reach 0 and 50.
    const auto point = [&](std::size_t m) {
        return fw::vec2(static_cast<float>(m) * ms, x[m] * gain * height_ + height_);
    };
    const auto msAt = [&](std::size_t m) { return static_cast<std::uint64_t>(static_cast<float>(m) * ms); };
    // k counts samples since the last regular point, p the regular points in the segment. At 48
    // kHz, 4800 points of 25 samples make 2.5 seconds.
    int k = 0;
    int p = 0;
    for (std::size_t m = 0; m < count; ++m) {
        if (stop_) {
            state_ = Idle;
            return;
        }
        if (k == 0) {
            std::lock_guard lock(mutex_);
            if (p == 0)
                segments_.push_back({{}, msAt(m), 0});
            segments_.back().line.push_back(point(m));
            if (++p == pointsPerSegment_) {
                if (m + 1 < count)
                    segments_.back().line.push_back(point(m + 1));
                segments_.back().end = msAt(m + 1);
                p = 0;
            }
        } else if (marks[m]) {
            // A peak that falls on a regular sample is already in the line, so only those in
            // between are added here.
            std::lock_guard lock(mutex_);
            segments_.back().line.push_back(point(m));
        }
        k = (k + 1) % step;
    }
    {
        std::lock_guard lock(mutex_);
        // count is above zero, so sample 0 has opened a segment and back() exists. This closes a
        // last segment that was cut short.
        segments_.back().end = msAt(count);
    }
    state_ = Finished;
}

} // namespace ks
