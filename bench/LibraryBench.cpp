// Thumbnails of the local library: 200 PNG pictures of 1000 x 1000 with transparency, each
// decoded, premultiplied, hashed and reduced to its 200-pixel thumbnail by getThumbnail, as a
// page's loader thread does for a folder. Reported in images per second.
#include "library/LocalImageSource.h"

#include "fw/Image.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ks;

constexpr int pictureCount = 200;

// A photograph-like picture: smooth colours with fine detail and a soft transparent border.
fw::Surface picture()
{
    const int n = 1000;
    fw::Surface s(n, n, true);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const auto detail = static_cast<std::uint8_t>((x * 7 + y * 13) % 32);
            const int edge = std::min(std::min(x, y), std::min(n - 1 - x, n - 1 - y));
            s.setPixel({x, y}, {static_cast<std::uint8_t>(x * 200 / n + detail), static_cast<std::uint8_t>(y * 200 / n + detail),
                                static_cast<std::uint8_t>(128 + detail), static_cast<std::uint8_t>(std::min(255, edge * 4))});
        }
    return s;
}

// The folder of pictures, written once per run and removed at exit.
class Folder {
public:
    Folder() : path(fs::temp_directory_path() / ("ks-library-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(path);
        const fs::path first = path / "picture-000.png";
        fw::writeImage(first, picture());
        files.push_back(first);
        for (int i = 1; i < pictureCount; ++i) {
            files.push_back(path / ("picture-" + std::to_string(i) + ".png"));
            fs::copy_file(first, files.back());
        }
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }

    fs::path path;
    std::vector<fs::path> files;
};

void thumbnails(benchmark::State& state)
{
    static const Folder folder;
    for (auto _ : state) {
        LocalImageSource source;
        for (const auto& file : folder.files)
            benchmark::DoNotOptimize(source.getThumbnail(file));
    }
    state.counters["images/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pictureCount, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(thumbnails)->Unit(benchmark::kSecond)->UseRealTime();
