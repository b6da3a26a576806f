#pragma once
// The waveform of a decoded music buffer, as the audio track draws it. A worker (tDetect)
// normalises the left channel, marks the extreme sample of every swing beyond the threshold and
// builds polylines of every n-th sample plus the peaks, cut into time-stamped segments so that a
// draw skips what is off screen. The main thread starts, resets and draws; the worker appends
// under the lock that every draw holds. Coordinates: x in milliseconds of music, y from 0 to
// twice the height.
#include "fw/AudioBuffer.h"
#include "fw/Color.h"
#include "fw/Geometry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ks {

struct WaveformSegment {
    std::vector<fw::vec2> line;
    std::uint64_t start = 0;  // ms to the first point, truncated
    std::uint64_t end = 0;    // ms to the segment's end, truncated; 0 while it is filled
};

class PeakDetector {
public:
    enum : int { Idle = 0, Running = 1, Finished = 2 };

    PeakDetector() = default;
    ~PeakDetector();
    PeakDetector(const PeakDetector&) = delete;
    PeakDetector& operator=(const PeakDetector&) = delete;

    // Only while idle with no worker to join.
    void start(fw::audio::BufferRef buffer, std::uint64_t sampleRate);
    // Ends the worker before its next sample and drops the waveform.
    void reset();
    // The segments overlapping the visible time range, shifted by `offset` ms, in `color` at
    // alpha 0.8; the target's alpha stays as it is. A point p lands at origin + p * scale: the
    // batched renderer takes only the view's matrix, so the placement is applied here.
    void draw(const fw::Color& color, int offset, fw::vec2 origin = fw::vec2(0.0f),
              fw::vec2 scale = fw::vec2(1.0f));

    int getState() const { return state_; }
    float getHeight() const { return height_; }
    std::vector<WaveformSegment> getSegments();

    // Samples between regular points: 25 at 48 kHz, scaled with the rate, at least 1.
    static int stepFor(std::uint64_t sampleRate);
    // 1 / the largest absolute sample; 1 for silence or when a sample reaches exactly 1.
    static float computeGain(const float* samples, std::size_t count);
    // One mark per swing beyond +-threshold (after gain): the first crossing marks sample 0,
    // each change of side marks the extreme of the swing that ended. Empty when `stop` rose.
    static std::vector<bool> markPeaks(const float* samples, std::size_t count, float gain, float threshold,
                                       const std::atomic<bool>* stop = nullptr);
    // Whether a segment shows in the visible range: a segment still being filled counts to its
    // last point, so that a waveform being built shows wherever the view is.
    static bool isVisible(const WaveformSegment& segment, bool filling, int offset);

private:
    void tDetect(fw::audio::BufferRef buffer, std::uint64_t sampleRate);
    // With points closer than a pixel, one span per pixel column instead of the lines; false
    // (nothing drawn) when zoomed in that far. `mutex_` held.
    bool drawColumns(const WaveformSegment& segment, const fw::ColorA& color, int offset, fw::vec2 origin,
                     fw::vec2 scale);

    float height_ = 25.0f;
    float msPerSample_ = 0.0f;
    std::atomic<bool> stop_{false};
    std::atomic<int> state_{Idle};
    std::vector<WaveformSegment> segments_;
    std::mutex mutex_;
    std::thread worker_;
    int pointsPerSegment_ = 4800;
    float threshold_ = 0.2f;
};

} // namespace ks
