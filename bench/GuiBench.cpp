// One idle frame of the main window at 1280 x 800 (update and draw of the eight panes, the
// closed dialogs, the status line and the separator lines), every pane shown from its cached
// picture. Headless context; glFinish makes each frame include the GPU's work. The frame
// budget is 16.7 ms.
#include "core/CbQueue.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "gui/Gui.h"
#include "model/TrackList.h"
#include "ui/Dialog.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"
#include "support/MainWindowParts.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ks;

void BM_GuiIdleFrame(benchmark::State& state)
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
    auto fbo = gl::Fbo::create(1280, 800);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    // The window the panes are laid out in.
    ViewStack::push(vec2(1280, 800), vec2(0.0f));

    Rectf area(0, 0, 3000, 600);
    Rectf clip(0, 0, 900, 600);
    auto trackList = std::make_shared<TrackList>();
    trackList->setup(&area, &clip);
    {
        test::MainWindowParts parts;
        Gui gui;
        gui.setup(parts.collaborators(trackList, MainMenu::Sources{}));
        auto frame = [&] {
            gui.update();
            gui.draw();
            Draw::flush();
            glFinish();
        };
        // The caches are filled by the first frames.
        for (int i = 0; i < 3; ++i)
            frame();
        int before = 0;
        for (auto& w : gui.windows)
            before += w->getFboBindCount();
        for (auto _ : state)
            frame();
        // Re-renders into the caches during the run: an idle frame should have none.
        int after = 0;
        for (auto& w : gui.windows)
            after += w->getFboBindCount();
        state.counters["renders"] = after - before;
        gui.cleanup();
    }
    // As the application does at its end: the window's listeners go with it, so the next run's
    // window is not called through them.
    ActionCbRegistry::clearAll();
    Dialog::clearAll();
    ViewStack::pop();
}
BENCHMARK(BM_GuiIdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
