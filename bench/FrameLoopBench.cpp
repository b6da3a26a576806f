// The running application, headless, started the way the program starts it and paced by its own
// frame loop on the real clock:
//   - left alone with an empty project for 10 s, from 1 s after the main window first showed;
//   - left alone with a show of 5 props and 1,120 elements, opened from its file;
//   - playing that show for 10 s with the preview in Dynamic mode.
// The figure is processor time per wall second (all threads), with the main thread and the
// graphics driver's rasterizer threads (llvmpipe) apart; for playback also frames per second and
// the time per drawn frame. Goals: idle ≤ 0.03 CPU per second; playing 60 frames per second at
// 1280 x 800 with ≤ 8 ms of the application's own CPU per frame.
// SDL's offscreen driver (the default here) keeps the 700 x 400 surface of the splash when the
// window grows, so most of each frame is clipped away; for the whole window's drawing run it on
// a virtual X server: SDL_VIDEODRIVER=x11 xvfb-run -s "-screen 0 1920x1080x24" FrameLoopBench.
// The label names the video driver.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/PreviewSettings.h"

#include "support/ImageFixtures.h"
#include "support/TempDataDir.h"

#include "fw/App.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace ks;
using SteadyClock = std::chrono::steady_clock;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of the software driver's rasterizer threads ("llvmpipe-N").
double driverThreadSeconds()
{
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0.0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        if (line.compare(open + 1, 8, "llvmpipe") != 0)
            continue;
        // After the name: state, then fields 4..; utime and stime are fields 14 and 15.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0.0, stime = 0.0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stod(field);
            if (i == 15)
                stime = std::stod(field);
        }
        total += (utime + stime) / tick;
    }
    return total;
}

struct Sample {
    double wall = 0.0;
    double cpu = 0.0;
    double mainCpu = 0.0;
    double driverCpu = 0.0;
    uint64_t updates = 0;
    uint64_t draws = 0;
    // Window caches rendered anew.
    uint64_t renders = 0;
};

// One application object, started as the program starts it.
class Running {
public:
    explicit Running(std::vector<std::string> args = {"KsChoreon"})
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        fw::Display::overrideDisplays(std::vector{fw::Display(0, {0, 0}, {1920, 1080})});
        KsChoreon::Options options;
        // Nothing listens there: the update check fails at once and stays on this machine.
        options.updateCheck.url = "http://127.0.0.1:1/ksupdate/version.json";
        app = std::make_unique<KsChoreon>(options);
        started = app->startUp("KsChoreon", std::move(args), KsChoreon::prepareSettings);
        while (started && app->getStartupState() != KsChoreon::StateRunning)
            frame();
    }

    ~Running()
    {
        if (app)
            app->shutDown();
        app.reset();
        fw::Display::overrideDisplays(std::nullopt);
    }

    void frame()
    {
        app->stepFrame();
        app->waitForNextFrame();
    }

    // Frames until `done` holds or `seconds` passed.
    template <typename Done>
    bool runUntil(Done done, double seconds)
    {
        const auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (SteadyClock::now() > end)
                return false;
            frame();
        }
        return true;
    }

    Sample sample() const
    {
        Sample s;
        s.wall = std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
        s.cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        s.mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        s.driverCpu = driverThreadSeconds();
        s.updates = app->getElapsedFrames();
        s.draws = app->getDrawnFrames();
        for (const auto& window : app->getGui().windows)
            s.renders += static_cast<uint64_t>(window->getFboBindCount());
        return s;
    }

    // Runs the frame loop for `seconds` of wall time.
    void settle(double seconds)
    {
        const auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        while (SteadyClock::now() < end)
            frame();
    }

    Sample measure(double seconds)
    {
        // A mark for a profiler attached to the run.
        std::fprintf(stderr, "FrameLoopBench: measuring %.0f s\n", seconds);
        const Sample a = sample();
        settle(seconds);
        const Sample b = sample();
        return {b.wall - a.wall, b.cpu - a.cpu, b.mainCpu - a.mainCpu, b.driverCpu - a.driverCpu,
                b.updates - a.updates, b.draws - a.draws, b.renders - a.renders};
    }

    test::TempDataDir data;
    std::unique_ptr<KsChoreon> app;
    bool started = false;
};

void report(benchmark::State& state, const Sample& s)
{
    state.SetIterationTime(s.wall);
    if (const char* driver = SDL_GetCurrentVideoDriver())
        state.SetLabel(driver);
    state.counters["cpu_per_s"] = s.cpu / s.wall;
    state.counters["main_cpu_per_s"] = s.mainCpu / s.wall;
    state.counters["driver_cpu_per_s"] = s.driverCpu / s.wall;
    state.counters["updates_per_s"] = static_cast<double>(s.updates) / s.wall;
    state.counters["draws_per_s"] = static_cast<double>(s.draws) / s.wall;
    if (s.draws > 0) {
        const double frames = static_cast<double>(s.draws);
        state.counters["cpu_ms_per_draw"] = 1000.0 * s.cpu / frames;
        state.counters["main_ms_per_draw"] = 1000.0 * s.mainCpu / frames;
        state.counters["driver_ms_per_draw"] = 1000.0 * s.driverCpu / frames;
        state.counters["renders_per_draw"] = static_cast<double>(s.renders) / frames;
        state.counters["renders"] = static_cast<double>(s.renders);
        state.counters["draws"] = frames;
    }
}

// The show: five props of different kinds, 224 elements each (one picture element in four, from
// ten pictures; the rest the six effects), 500 ms apart over 112 s, saved as a project file.
const std::filesystem::path& showFile()
{
    static std::filesystem::path file;
    if (!file.empty())
        return file;
    static test::TempDataDir keep;
    static test::ImagesFolder pictures;
    Running maker;
    auto list = maker.app->getTrackList();
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(list->imageBuffer.loadImg(
            pictures.write("picture" + std::to_string(i) + ".png", test::smoothPicture(400 + 20 * i, 200))));
    const int models[] = {6, 12, 19, 1090, 2};
    int n = 0;
    for (int model : models) {
        auto group = list->addGroupFromProject(DeviceConfig(model), "Prop " + std::to_string(model));
        const auto tracks = group->getTracks();
        for (size_t t = 0; t < tracks.size(); ++t) {
            std::vector<AbstractElementRef> items;
            const int count = 224 / static_cast<int>(tracks.size()) + (t == 0 ? 224 % static_cast<int>(tracks.size()) : 0);
            for (int i = 0; i < count; ++i, ++n) {
                const Color a(0.9f, 0.2f + 0.1f * static_cast<float>(i % 7), 0.1f);
                const Color b(0.1f, 0.3f, 0.9f);
                AbstractElementRef e;
                switch (n % 8) {
                case 0:
                case 4: e = std::make_shared<ImgElement>(ids[static_cast<size_t>(n % 10)], false, list->imageBuffer, 1.0, 0.0); break;
                case 1: e = std::make_shared<RqSolidElement>(a); break;
                case 2: e = std::make_shared<RqGradientElement>(a, b); break;
                case 3: e = std::make_shared<RqFlashElement>(a, b, 50, 200); break;
                case 5: e = std::make_shared<RqRainbowElement>(a, 1000); break;
                case 6: e = std::make_shared<RqDotsElement>(b, 2.0); break;
                default: e = std::make_shared<RqPulseElement>(a, 400); break;
                }
                const int slot = i * static_cast<int>(tracks.size()) + static_cast<int>(t);
                e->setTimes(slot * 500 / static_cast<int>(tracks.size()),
                            slot * 500 / static_cast<int>(tracks.size()) + 480);
                items.push_back(e);
            }
            tracks[t]->addElements(items, false);
        }
    }
    list->deselectAll();
    // The play range: the whole show.
    showStartTime = 0;
    showEndTime = 112500;
    file = keep.root() / "show5x224.ksp";
    auto tree = maker.app->getProjectTree();
    tree->tSaveProject(file, tree->getProjectData(), {});
    return file;
}

// The show opened from its file as a command-line argument, loaded and drawn. The workers the
// open leaves (pictures, caches) still run for some seconds: every run waits the same 10 s.
bool openShow(Running& run)
{
    auto tree = run.app->getProjectTree();
    auto list = run.app->getTrackList();
    const bool opened = run.runUntil(
        [&] { return !tree->loadRunning && list->getGroups(true).size() == 5 && list->getElementCount() == 1120; }, 60.0);
    run.settle(10.0);
    return opened;
}

void BM_IdleEmptyProject(benchmark::State& state)
{
    for (auto _ : state) {
        Running run;
        if (!run.started) {
            state.SkipWithError("the application did not start");
            return;
        }
        // The main window's first drawing (the driver compiles its shaders then) is start-up.
        run.settle(1.0);
        report(state, run.measure(10.0));
    }
}
BENCHMARK(BM_IdleEmptyProject)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleShow(benchmark::State& state)
{
    const auto file = showFile();
    for (auto _ : state) {
        Running run({"KsChoreon", file.string()});
        if (!run.started || !openShow(run)) {
            state.SkipWithError("the show did not open");
            return;
        }
        report(state, run.measure(10.0));
    }
}
BENCHMARK(BM_IdleShow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PlayShowDynamic(benchmark::State& state)
{
    const auto file = showFile();
    for (auto _ : state) {
        Running run({"KsChoreon", file.string()});
        if (!run.started || !openShow(run)) {
            state.SkipWithError("the show did not open");
            return;
        }
        PreviewSettings::get()->previewMode = 0;
        postAction(action::PlayFromStart);
        if (!run.runUntil([] { return isPlaying; }, 10.0)) {
            state.SkipWithError("the show did not play");
            return;
        }
        const Sample s = run.measure(10.0);
        report(state, s);
        state.counters["fps"] = static_cast<double>(s.draws) / s.wall;
        const auto size = run.app->getWindowSize();
        state.counters["width"] = size.x;
        state.counters["height"] = size.y;
        postAction(action::Stop);
        run.frame();
    }
}
BENCHMARK(BM_PlayShowDynamic)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
