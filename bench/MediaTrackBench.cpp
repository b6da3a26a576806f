// One frame of the music row fully zoomed out over five minutes of 48 kHz music: the waveform's
// 576,000 points drawn as lines, against the 16.7 ms of a 60 Hz frame.
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "media/MediaPlayback.h"
#include "media/PeakDetector.h"
#include "timeline/MediaTrackContent.h"

#include "fw/Audio.h"
#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace ks;

// Everything up to the loop is untimed setup: a synthetic buffer is analysed once, then each
// iteration redraws the same finished waveform.
void BM_MusicRowFrameZoomedOut(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    // Set before the playback object exists, because SDL reads the variable when its audio starts;
    // the dummy driver needs no sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fw::audio::testing::setOutputDevices({{"Speakers", "spk", 48000}}, "spk");
    Draw::init();
    {
        auto hub = std::make_shared<MediaPlayback>();
        Waveform& music = hub->getAudioPlayer();
        const std::size_t frames = 300 * 48000;
        auto buffer = std::make_shared<fw::audio::Buffer>(frames, 2);
        // Repeatable samples from -1 to 1: i = 1 gives 7919 % 2001 = 1916, so 0.916.
        for (std::size_t i = 0; i < frames; ++i)
            buffer->getChannel(0)[i] = static_cast<float>((i * 7919) % 2001) / 1000.0f - 1.0f;
        music.getPeakDetector().start(buffer, 48000);
        // Drawing earlier could time a partly analysed waveform.
        while (music.getPeakDetector().getState() != PeakDetector::Finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const vec2 size(1600.0f, 100.0f);
        Rectf content(0.0f, 0.0f, size.x, size.y);
        Rectf row(0.0f, 25.0f, size.x, 75.0f);
        // Points per millisecond: 1600 / 300000 is about 0.0053, so all five minutes span the
        // row's width.
        timelineZoom = size.x / 300000.0f;
        visibleStartTime = 0;
        visibleEndTime = 300000;
        AudioTrackContent track(content, row, hub);
        track.activate();
        auto fbo = gl::Fbo::create(static_cast<int>(size.x), static_cast<int>(size.y));
        gl::ScopedFramebuffer bound(fbo);
        gl::ScopedViewport viewport{ivec2(size)};
        ViewStack::push(size, vec2(0.0f));
        for (auto _ : state) {
            track.draw();
            Draw::flush();
            // Waits for the GPU; without it only the submitting of commands would be timed.
            glFinish();
        }
        ViewStack::pop();
        state.counters["budget_ms"] = 16.7;
    }
    // The inner block has ended, so the track, framebuffer and hub are gone before the drawing
    // state is released.
    Draw::release();
}
// Wall time counts the wait in glFinish even when the CPU is idle.
BENCHMARK(BM_MusicRowFrameZoomedOut)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
