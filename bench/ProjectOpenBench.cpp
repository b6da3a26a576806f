// Opening a project of 20,000 elements (20 groups of 1,000): the open worker alone, and with a
// frame loop at 60 fps that takes the project guard for each frame the way the application's
// handlers do, so the worker and the frames alternate element by element.
//
// The large picture show (BigShow.h), 4,000 and 20,000 elements over 50 pictures of 1000 x 600,
// opened in the running application by a file drop, its frames at 60 fps, until the show is whole
// and drawn; `unzip` of the same archive is timed in the same run. Goals: the 20,000 in at most
// 3 times the time of `unzip` with a peak resident memory of at most 1.5 GB, and that peak at most
// 1.3 times the peak of the 4,000.
//
// Six pictures of 8000 x 8000 (photo-like PNG files of about 190 MB each, made at run time) in one
// show, opened the same way. Goals: at most 20 s on 8 cores; a peak resident memory no higher than
// 2.1 GB. Pictures past the image store's memory budget open as placeholders: counted.
#include "BigShow.h"
#include "support/GlContext.h"
#include "support/ImageFixtures.h"

#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "images/ImageBuffer.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "ui/Dialog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace ks;

struct Show {
    Rectf area{0, 0, 100000, 40000};
    Rectf clip{0, 0, 1600, 900};
    test::ImagesFolder folder;
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::filesystem::path archive;

    Show()
    {
        test::GlContext::get()->makeCurrent();
        list->setup(&area, &clip);
        for (int g = 0; g < 20; ++g) {
            TrackGroupRef group = list->addGroupFromProject(DeviceConfig(136), "G" + std::to_string(g));
            std::vector<AbstractElementRef> items;
            for (int i = 0; i < 1000; ++i) {
                auto e = std::make_shared<RqSolidElement>();
                e->setTimes(i * 100, (i + 1) * 100);
                items.push_back(e);
            }
            group->getTracks()[0]->addElements(items, false);
        }
        ProjectTree tree(list, nullptr, nullptr);
        archive = folder.root() / "big.ksp";
        tree.tSaveProject(archive, tree.getProjectData(), {});
        reset();
    }

    void reset()
    {
        list->clear();
        list->imageBuffer.clear();
        timeMarkers.clear();
        Dialog::clearAll();
    }
};

void openProject(benchmark::State& state, bool withFrames)
{
    Show show;
    auto tree = std::make_shared<ProjectTree>(show.list, nullptr, nullptr);
    using clock = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(16667);
    for (auto _ : state) {
        tree->openProject(show.archive);
        auto next = clock::now();
        while (tree->loadRunning) {
            if (withFrames) {
                ProjectTree::ScopedProjectLock guard(tree);
                tree->update();
                next += frame;
            } else {
                tree->update();
                next += std::chrono::milliseconds(1);
            }
            std::this_thread::sleep_until(next);
        }
        state.PauseTiming();
        if (show.list->getGroups(true).size() != 20)
            state.SkipWithError("the show did not open");
        show.reset();
        state.ResumeTiming();
    }
}

void BM_ProjectOpen20000WorkerAlone(benchmark::State& state)
{
    openProject(state, false);
}
BENCHMARK(BM_ProjectOpen20000WorkerAlone)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_ProjectOpen20000With60FpsFrames(benchmark::State& state)
{
    openProject(state, true);
}
BENCHMARK(BM_ProjectOpen20000With60FpsFrames)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

double peakOf4000 = 0.0;

void BM_BigShowOpen(benchmark::State& state)
{
    const int perTrack = static_cast<int>(state.range(0));
    static test::TempDataDir files;
    const bench::BigShowFiles show = bench::writeBigShow(files.root(), 50, perTrack);
    // An application of its own for each size, so that neither peak holds what the other left.
    bench::RunningApp app;
    if (!app.started) {
        state.SkipWithError("the application did not start");
        return;
    }
    double peak = 0.0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        app.newShow();
        bench::resetPeakResident();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!app.open(show)) {
            state.SkipWithError("the show did not open whole");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, bench::peakResidentBytes());
    }
    state.counters["peak_rss_GB"] = peak / 1e9;
    if (show.elements == 4000)
        peakOf4000 = peak;
    else if (peakOf4000 > 0.0)
        state.counters["peak_vs_4000"] = peak / peakOf4000;
    // The best of three: the floor of reading the archive on this machine now.
    double unzip = bench::unzipSeconds(show);
    for (int i = 0; i < 2; ++i)
        unzip = std::min(unzip, bench::unzipSeconds(show));
    state.counters["unzip_s"] = unzip;
    if (unzip > 0.0)
        state.counters["vs_unzip"] = seconds / static_cast<double>(state.iterations()) / unzip;
}
BENCHMARK(BM_BigShowOpen)->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_LargePicturesOpen(benchmark::State& state)
{
    static test::TempDataDir files;
    const bench::BigShowFiles show = bench::writeLargePictureShow(files.root(), 6, 8000);
    bench::RunningApp app;
    if (!app.started) {
        state.SkipWithError("the application did not start");
        return;
    }
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        app.newShow();
        bench::resetPeakResident();
        state.ResumeTiming();
        if (!app.open(show)) {
            state.SkipWithError("the show did not open whole");
            return;
        }
        peak = std::max(peak, bench::peakResidentBytes());
    }
    state.counters["peak_rss_GB"] = peak / 1e9;
    int placeholders = 0;
    ImageBuffer& store = app.app->getTrackList()->imageBuffer;
    for (const Image& image : store.getRecords())
        placeholders += image.placeholder ? 1 : 0;
    state.counters["placeholders"] = placeholders;
    state.counters["unzip_s"] = bench::unzipSeconds(show);
}
BENCHMARK(BM_LargePicturesOpen)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
