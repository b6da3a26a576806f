// Export columns of one picture element on the processor: the widest picture the card allows,
// recoloured through HSLuv, every pixel through both colour-space conversions and back.
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace ks;

std::shared_ptr<Surface> widePicture()
{
    auto s = std::make_shared<Surface>(8192, 600, false);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 8192; ++x)
            s->setPixel({x, y}, {static_cast<std::uint8_t>(x * 255 / 8191), static_cast<std::uint8_t>(y * 255 / 599),
                                 static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.01)), 255});
    return s;
}

void recolouredExport(benchmark::State& state)
{
    // The picture is registered without a file: no folder is touched.
    globTmpDir = std::filesystem::temp_directory_path() / "ks-bench-no-such-folder";
    ImageBuffer store;
    const auto picture = widePicture();
    ImageKey key;
    key.set(*picture, picture->getWidth(), picture->getHeight());
    const int id = store.importImage(globTmpDir / "wide.png", key, picture);

    ImgElement element(id, false, store, 1.0, 0.0);
    element.setTimes(0, 60000);
    element.adjRecolor = true;
    element.adjRecolorHue = 0.55f;
    element.adjContrast = 1.2f;
    // 600 LEDs: the picture's own height, 8192 columns.
    const DeviceSegment segment(600, HardwareParams(1000.0, 1000.0, 96.0f, 2));
    for (auto _ : state) {
        auto data = element.getExportData(segment);
        benchmark::DoNotOptimize(data->surface.getData());
    }
    state.SetItemsProcessed(state.iterations() * 8192 * 600);
}

BENCHMARK(recolouredExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
