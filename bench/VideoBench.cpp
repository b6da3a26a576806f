// The video monitor's costs with 1080p at 30 pictures a second, the process held to two cores:
// decoding and conversion in pictures per second (goal: above 30, so the picture keeps up with
// the clock), the texture upload of each new picture, and the time from a seek to its first
// picture.
#include "VideoReader.h"

#include "support/GlContext.h"

#include "fw/Texture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ks;

std::filesystem::path media(const std::string& name)
{
    return std::filesystem::path(KS_TEST_MEDIA_DIR) / name;
}

void holdToTwoCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

bool glReady()
{
    auto* context = test::GlContext::get();
    if (!context)
        return false;
    context->makeCurrent();
    return true;
}

// Takes each picture of the first five seconds in turn, as a draw per picture would.
void BM_Decode1080p(benchmark::State& state)
{
    holdToTwoCores();
    if (!glReady()) {
        state.SkipWithError("no GL context");
        return;
    }
    VideoReader reader(media("video-1080p.mp4"), 0.0);
    const int pictures = 150;
    for (auto _ : state) {
        reader.seekToTime(0.0);
        for (int k = 0; k < pictures; ++k) {
            const double t = k / 30.0;
            while (!reader.getFrameTexture(t) || std::abs(reader.getCurrentFrameTime() - t) > 0.01)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    state.SetItemsProcessed(state.iterations() * pictures);
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pictures),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Upload1080p(benchmark::State& state)
{
    if (!glReady()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<unsigned char> pixels(1920u * 1080u * 4u, 128);
    for (auto _ : state) {
        auto texture = fw::gl::Texture::create(pixels.data(), GL_RGBA, 1920, 1080, fw::gl::TextureFormat().topDown());
        glFinish();
        benchmark::DoNotOptimize(texture);
    }
}
BENCHMARK(BM_Upload1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// A seek to another second and the first picture there.
void BM_SeekLatency(benchmark::State& state)
{
    holdToTwoCores();
    if (!glReady()) {
        state.SkipWithError("no GL context");
        return;
    }
    VideoReader reader(media("video-1080p.mp4"), 0.0);
    int n = 0;
    for (auto _ : state) {
        const double t = 0.5 + (n++ % 5);
        reader.seekToTime(t);
        while (!reader.hasNewFrame())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        benchmark::DoNotOptimize(reader.getFrameTexture(t));
    }
}
BENCHMARK(BM_SeekLatency)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
