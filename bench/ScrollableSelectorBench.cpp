// Frame cost of a list selector over 100 items whose getItems builds the list afresh on every
// call (as the device-backed lists do): one update, one mouse move and one draw flushed to a
// headless target, against the 16.7 ms of a 60 Hz frame. glFinish makes each frame include the
// GPU's work.
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "ui/ScrollableSelector.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ks;

// The data behind one row. EntryItem keeps a reference to it, so a selection stays here when the
// items themselves are thrown away and built anew by the next getItems call.
struct Entry {
    std::string name;
    std::string port;
    int bank = 0;
    bool selected = false;
};

// A view of one Entry that holds no state of its own: select and deselect write through the
// reference, and a later item made for the same Entry reads the same flag.
class EntryItem : public SelectorItem {
public:
    explicit EntryItem(Entry& e) : entry(e) {}
    std::vector<std::string> getTexts() override
    {
        return {entry.name, entry.port, std::to_string(entry.bank)};
    }
    void select() override { entry.selected = true; }
    void deselect() override { entry.selected = false; }
    bool isSelected() override { return entry.selected; }

private:
    Entry& entry;
};

class EntrySelector : public ScrollableSelector {
public:
    EntrySelector(Rectf& parent, Rectf& clip, const Format& format) : ScrollableSelector(parent, clip, vec2(20), format)
    {
        // Each row gets its own name and port, while the bank repeats every eight rows: row 13
        // shows port 13 and bank 5.
        for (int i = 0; i < 100; ++i)
            entries.push_back({"Pixel poi " + std::to_string(i), "/dev/ttyACM" + std::to_string(i), i % 8});
    }
    std::vector<SelectorItemRef> getItems() override
    {
        std::vector<SelectorItemRef> items;
        items.reserve(entries.size());
        for (Entry& e : entries)
            items.push_back(std::make_shared<EntryItem>(e));
        return items;
    }
    // Answers from the stored entries, so that asking for the count does not build 100 items.
    unsigned getItemCount() override { return static_cast<unsigned>(entries.size()); }

    // Filled in the constructor and not resized after it. Growing it could move the entries and
    // leave the references in existing items dangling.
    std::vector<Entry> entries;
};

void BM_ScrollableSelectorFrame(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The context has to be current before the first GL work, which the drawing set-up and the
    // framebuffer below both do.
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    gl::FboRef fbo = gl::Fbo::create(640, 480);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());

    Rectf rect(0, 0, 640, 480);
    ScrollableSelector::Format format;
    format.width = 400;
    format.visibleRows = 12;
    format.headers = {"Device", "Port", "Bank"};
    format.columnWidths = {200, 150, 30};
    format.columnAlign = {0, 0, 1};
    EntrySelector selector(rect, rect, format);

    int frame = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The pointer sweeps the rows while the list scrolls through them now and then.
        if (frame % 30 == 0) {
            // Frames 0, 60, 120 send -3 and frames 30, 90, 150 send +3, so the list goes back and
            // forth and does not stay at one end.
            fw::MouseEvent wheel(ivec2(100, 100), fw::MouseEvent::None, 0, frame % 60 == 0 ? -3.0f : 3.0f);
            selector.mouseWheel(wheel);
        }
        selector.update();
        // The pointer goes down 7 pixels a frame and wraps within y 40 to 279: frame 34 gives 278,
        // frame 35 gives 45. As 7 and 240 share no factor, 240 frames pass before the pattern
        // repeats.
        fw::MouseEvent move(ivec2(100, 40 + (frame * 7) % 240), fw::MouseEvent::None, 0);
        selector.mouseMove(move);
        ViewStack::push(vec2(640, 480), vec2(0.0f));
        Draw::clear(Color(0, 0, 0));
        selector.draw();
        ViewStack::pop();
        glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    const double perFrameMs = seconds * 1000.0 / static_cast<double>(frame);
    state.counters["frame_ms"] = perFrameMs;
    // A share, not a percentage: 1.0 means that the mean frame uses up the whole 16.7 ms, and a
    // frame of 0.5 ms gives 0.03.
    state.counters["of_16.7ms_budget"] = perFrameMs / (1000.0 / 60.0);
}
BENCHMARK(BM_ScrollableSelectorFrame)->Unit(benchmark::kMicrosecond);

} // namespace
