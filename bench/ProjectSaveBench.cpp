// The save's snapshot on the main thread for 100 groups of 1,000 elements with 300 pictures
// (goal: within one 60 Hz frame), and a 100 MB archive built and copied on the save thread.
//
// Save As of the large picture show (BigShow.h, 20,000 elements over 50 pictures of 1000 x 600)
// in the running application, its frames at 60 fps, until the save completed; `zip -r` of the
// same files is timed in the same run. Goal: at most twice the time of `zip -r`.
#include "BigShow.h"
#include "support/ImageFixtures.h"

#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace ks;

struct Show {
    Rectf area{0, 0, 100000, 40000};
    Rectf clip{0, 0, 1600, 900};
    test::ImagesFolder folder;
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();

    Show(int groups, int elements, int pictures)
    {
        list->setup(&area, &clip);
        for (int g = 0; g < groups; ++g) {
            TrackGroupRef group = list->addGroupFromProject(DeviceConfig(136), "G");
            std::vector<AbstractElementRef> items;
            for (int i = 0; i < elements; ++i) {
                auto e = std::make_shared<RqSolidElement>();
                e->setTimes(i * 100, (i + 1) * 100);
                items.push_back(e);
            }
            group->getTracks()[0]->addElements(items, false);
        }
        for (int p = 0; p < pictures; ++p)
            list->imageBuffer.loadImg(folder.write("p" + std::to_string(p) + ".png", test::solidPicture(8, 8, 0, 0, 0)));
    }
};

void BM_ProjectSnapshot(benchmark::State& state)
{
    Show show(100, 1000, 300);
    ProjectTree tree(show.list, nullptr, nullptr);
    for (auto _ : state) {
        ProjectData data = tree.getProjectData();
        benchmark::DoNotOptimize(data.groups.data());
    }
}
BENCHMARK(BM_ProjectSnapshot)->Unit(benchmark::kMillisecond);

void BM_ProjectArchive100MB(benchmark::State& state)
{
    Show show(1, 10, 0);
    ProjectTree tree(show.list, nullptr, nullptr);
    // Incompressible, so the archive really is 100 MB.
    std::filesystem::path music = show.folder.root() / "music.bin";
    {
        std::mt19937_64 random(7);
        std::ofstream out(music, std::ios::binary);
        std::vector<uint64_t> block(1 << 16);
        for (int i = 0; i < 200; ++i) {
            for (auto& v : block)
                v = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    ProjectData data = tree.getProjectData();
    data.musicPath = music;
    data.musicName = "music.bin";
    const auto target = show.folder.root() / "big.ksp";
    for (auto _ : state) {
        bool ok = false;
        std::thread save([&] { ok = tree.tSaveProject(target, data, {}); });
        save.join();
        if (!ok)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(music)));
}
BENCHMARK(BM_ProjectArchive100MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_BigShowSaveAs(benchmark::State& state)
{
    test::TempDataDir files;
    const bench::BigShowFiles show = bench::writeBigShow(files.root(), 50, static_cast<int>(state.range(0)));
    bench::RunningApp app;
    if (!app.started || !app.open(show)) {
        state.SkipWithError("the show did not open");
        return;
    }
    int n = 0;
    double zip = 0.0;
    double save = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        zip += bench::zipSeconds(show);
        const std::filesystem::path target = files.root() / ("saved " + std::to_string(++n) + ".ksp");
        bench::resetPeakResident();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!app.saveAs(target) || !std::filesystem::exists(target)) {
            state.SkipWithError("the show was not saved");
            return;
        }
        save += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["zip_r_s"] = zip / n;
    state.counters["save_vs_zip_r"] = zip > 0.0 ? save / zip : 0.0;
    state.counters["save_peak_rss_GB"] = bench::peakResidentBytes() / 1e9;
}
BENCHMARK(BM_BigShowSaveAs)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace
