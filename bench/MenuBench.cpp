// Cost of showing a 200-character text in a 150-point room: the drop-down's selected text and a
// menu row's fitted label. The shortening measures the text once per removed character, so a
// long text costs about as many measures as it has characters beyond the room.
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "ui/Dropdown.h"
#include "ui/MenuItem.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace ks;

const std::string& longText()
{
    static const std::string text = [] {
        std::string t;
        while (t.size() < 200)
            t += "Recorded show of the evening ";
        return t.substr(0, 200);
    }();
    return text;
}

bool setUpDrawing(benchmark::State& state)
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

void BM_DropdownSetSelectedText(benchmark::State& state)
{
    if (!setUpDrawing(state))
        return;
    Rectf page(0, 0, 640, 480);
    ToolbarMenu::Format format;
    format.minWidth = 150.0f;
    auto dropdown = std::make_shared<Dropdown>(page, page, vec2(10), "Select option", format);
    for (auto _ : state)
        dropdown->setSelectedText(longText());
    benchmark::DoNotOptimize(dropdown->button->label.text);
}
BENCHMARK(BM_DropdownSetSelectedText)->Unit(benchmark::kMicrosecond);

void BM_MenuItemSetTextFitted(benchmark::State& state)
{
    if (!setUpDrawing(state))
        return;
    MenuItem row("", {});
    for (auto _ : state)
        row.setTextFitted(longText(), 150.0f);
    benchmark::DoNotOptimize(row.label.text);
}
BENCHMARK(BM_MenuItemSetTextFitted)->Unit(benchmark::kMicrosecond);

} // namespace
