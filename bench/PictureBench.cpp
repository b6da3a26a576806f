// The texture copy of pictures far larger than any texture: a strip of a million columns and a
// large photo, each fitted to the texture heights of the image store.
#include "utils/Fbo.h"
#include "utils/Image.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;

fw::Surface gradient(int width, int height)
{
    fw::Surface s(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.setPixel({x, y}, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255});
    return s;
}

void textureCopy(benchmark::State& state)
{
    maxTextureSize = 8192;
    const fw::Surface picture = gradient(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(utils::resizeSurfaceToHeight(picture, static_cast<int>(state.range(2))));
}

} // namespace

BENCHMARK(textureCopy)->Args({1 << 20, 4, 200})->Args({4, 1 << 20, 1000})->Args({6000, 4000, 1000})
    ->Unit(benchmark::kMillisecond);
