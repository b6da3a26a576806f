// The image pages' two waits that a user feels. The online page's first page: 60 patterns from the
// local HTTP server answering each request 50 to 200 ms late (the page query and every picture),
// from the page's construction until every tile is on the page and drawn, with an empty cache
// each time. And the main thread's share of importing a picture 2000 pixels high into the local
// library: decode, reduce to 1000 pixels, encode, write, and the thumbnail of the new tile.
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "library/LocalImageLibrary.h"
#include "library/PaviraImageLibrary.h"

#include "support/GlContext.h"
#include "support/HttpServer.h"
#include "support/ImageFixtures.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"
#include "fw/Image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ks;
using namespace std::chrono_literals;

constexpr int patternCount = 60;

fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("ks-pattern-bench-" + std::to_string(getpid())) / name;
    fs::create_directories(dir);
    return dir;
}

std::string firstPage(const test::HttpServer& server)
{
    std::string data;
    for (int id = 1; id <= patternCount; ++id)
        data += std::string(id > 1 ? "," : "") + R"({"id":)" + std::to_string(id) + R"(,"title":"Pattern","thumb_url":")" +
                server.url("/img/" + std::to_string(id) + ".png") + R"("})";
    return R"({"meta":{"current_page":1,"last_page":1,"per_page":60,"total":60},"data":[)" + data + "]}";
}

void BM_OnlineFirstPageUntilEveryTileShows(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    UiTextures::load();
    ViewStack::setContentScale(1.0f);
    auto fbo = gl::Fbo::create(400, 700);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    ViewStack::push(vec2(400, 700), vec2(0.0f));

    test::HttpServer server;
    server.setRoute("/api/v1/patterns", firstPage(server), 200, "application/json");
    const std::string png = fw::encodeImage(test::smoothPicture(300, 120), "png");
    for (int id = 1; id <= patternCount; ++id)
        server.setRoute("/img/" + std::to_string(id) + ".png", png, 200, "image/png");
    server.setLatency(50ms, 200ms);
    patternServiceAddress = server.url("/api/v1");
    patternServiceKey = "BENCHKEY0123456789abcdef";
    const fs::path cache = scratch("pavira_cache");
    paviraCacheDir = cache;

    Rectf visible(0, 0, 400, 700);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(cache);
        Rectf bounds = visible;
        state.ResumeTiming();
        auto page = std::make_shared<PaviraImageLibrary>(bounds, visible, nullptr);
        page->activate();
        page->resize();
        // Frames at the application's pace, drawn when the page has changed, as its window does.
        while (page->thumbs.size() < patternCount || page->isBusy()) {
            page->update();
            if (page->newRender()) {
                page->draw();
                Draw::flush();
            }
            std::this_thread::sleep_for(16ms);
        }
        page->draw();
        Draw::flush();
        glFinish();
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    ViewStack::pop();
    fs::remove_all(cache.parent_path());
}
BENCHMARK(BM_OnlineFirstPageUntilEveryTileShows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImportTallPictureOnTheMainThread(benchmark::State& state)
{
    const fs::path desk = scratch("desk");
    const fs::path library = scratch("library");
    fw::writeImage(desk / "tall.png", test::smoothPicture(1200, 2000));
    libraryDir = library;
    Rectf visible(0, 0, 400, 700);
    Rectf bounds = visible;
    auto page = std::make_shared<LocalImageLibrary>(bounds, visible, nullptr, LocalImageLibrary::Options{});
    for (auto _ : state) {
        if (!page->importImageToLibrary(desk / "tall.png"))
            state.SkipWithError("the import failed");
        state.PauseTiming();
        fs::remove(library / "tall.png");
        state.ResumeTiming();
    }
    page.reset();
    fs::remove_all(desk.parent_path());
}
BENCHMARK(BM_ImportTallPictureOnTheMainThread)->Unit(benchmark::kMillisecond);

} // namespace
