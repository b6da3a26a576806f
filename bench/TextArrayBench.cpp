// Text field costs that grow with the text: the character index under the mouse (a click or a
// drag measures the prefixes of the text up to the mouse, quadratic in that length) and the layout after
// each typed character, on a 100-character text. Headless context (SDL offscreen driver).
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "ui/TextArray.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace ks;

bool prepare(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return false;
    }
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    return true;
}

std::string hundredCharacters()
{
    std::string text;
    while (text.size() < 100)
        text += "Loop 7 of the pink show, ";
    text.resize(100);
    return text;
}

struct Field {
    Rectf parent{0, 0, 1280, 100};
    Rectf clip{0, 0, 1280, 100};
    std::shared_ptr<TextArray> field =
        std::make_shared<TextArray>(parent, clip, vec2(0.0f), TextArray::Format().setMaxLength(200));

    Field() { field->setText(hundredCharacters()); }
};

void BM_TextArrayIndexUnderMouse(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Field f;
    // Prefixes are measured up to just past the mouse: the end of the text is the worst case.
    const float x = f.field->charX(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.field->indexAt(x));
}
BENCHMARK(BM_TextArrayIndexUnderMouse)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextArrayLayoutText(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Field f;
    for (auto _ : state)
        f.field->layoutText();
}
BENCHMARK(BM_TextArrayLayoutText)->Unit(benchmark::kMicrosecond);

} // namespace
