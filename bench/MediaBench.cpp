// Decoding five minutes of 48 kHz music into the stereo buffer, beside FFmpeg's own command line
// decoding the same file to nothing (`ffmpeg -f null`, process start included): the goal is at
// most 1.2 times its time. And the waveform of those five minutes (14.4 million samples).
#include "AudioReader.h"
#include "media/PeakDetector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace ks;

std::filesystem::path media(const std::string& name)
{
    return std::filesystem::path(KS_TEST_MEDIA_DIR) / name;
}

const char* const kFiles[] = {"long.mp3", "long.flac"};

void BM_DecodeIntoBuffer(benchmark::State& state)
{
    const auto path = media(kFiles[state.range(0)]);
    state.SetLabel(path.filename().string());
    for (auto _ : state) {
        const AudioReader reader(path);
        const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
        benchmark::DoNotOptimize(buffer->getChannel(1)[100000]);
    }
}
BENCHMARK(BM_DecodeIntoBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegToNull(benchmark::State& state)
{
    const auto path = media(kFiles[state.range(0)]);
    state.SetLabel(path.filename().string());
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + path.string() + "' -f null -";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}
BENCHMARK(BM_FfmpegToNull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakDetector(benchmark::State& state)
{
    const std::size_t frames = 300 * 48000;
    auto buffer = std::make_shared<fw::audio::Buffer>(frames, 2);
    for (std::size_t i = 0; i < frames; ++i)
        buffer->getChannel(0)[i] = static_cast<float>((i * 7919) % 2001) / 1000.0f - 1.0f;
    PeakDetector detector;
    for (auto _ : state) {
        detector.start(buffer, 48000);
        while (detector.getState() != PeakDetector::Finished)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        detector.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_PeakDetector)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
