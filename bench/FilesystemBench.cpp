// What the shutdown walk over the pattern cache costs: 20,000 files in 100 folders adding up to
// exactly 200 MiB (sparse, so they take no disk space), a cache that stays, so every round
// walks the same folder.
#include "core/ViewState.h"
#include "files/Filesystem.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PatternCache {
public:
    static constexpr int folders = 100;
    static constexpr int filesPerFolder = 200;

    PatternCache()
    {
        constexpr std::uintmax_t count = folders * filesPerFolder;
        constexpr std::uintmax_t each = ks::Filesystem::maxPatternCacheBytes / count;
        constexpr std::uintmax_t rest = ks::Filesystem::maxPatternCacheBytes % count;
        std::uintmax_t index = 0;
        for (int f = 0; f < folders; ++f) {
            const fs::path folder = root / ("set" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < filesPerFolder; ++i, ++index) {
                const fs::path file = folder / ("pattern" + std::to_string(i) + ".bin");
                std::ofstream(file).close();
                fs::resize_file(file, each + (index < rest ? 1 : 0));
            }
        }
    }
    ~PatternCache()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    const fs::path root = fs::temp_directory_path() / ("ks-bench-pavira-" + std::to_string(getpid()));
};

void BM_ShutdownPatternCacheWalk(benchmark::State& state)
{
    static const PatternCache cache;
    ks::paviraCacheDir = cache.root;
    for (auto _ : state)
        ks::Filesystem::trimPatternCache();
    if (!fs::exists(cache.root))
        state.SkipWithError("a cache of exactly 200 MiB must stay");
    state.SetItemsProcessed(state.iterations() * PatternCache::folders * PatternCache::filesPerFolder);
}
BENCHMARK(BM_ShutdownPatternCacheWalk)->Unit(benchmark::kMillisecond);

} // namespace
