#pragma once
// A show of plain one-track groups whose preview items draw through a recording stand-in
// visualisation (a flat quad in its colour, the aspect chosen), and the custom layout editor
// over a 400 × 400 monitor. Items placed by hand sit at scale 400 around the centre (200, 200):
// layout unit u lands on screen at 200 + 400 u.
#include "draw/Draw.h"
#include "model/AbstractVisualization.h"
#include "model/TrackViewOptions.h"
#include "preview/CustomPreviewUi.h"

#include "support/ShowFixture.h"

#include <memory>
#include <utility>
#include <vector>

namespace ks::test {

class StandInVisualization : public AbstractVisualization {
public:
    void setTrackGroup(const TrackGroupRef& g) override
    {
        group = g;
        ++groupCalls;
    }
    void draw(const RectShape& shape, const TrackGroupRef&, bool, bool) override
    {
        ++draws;
        Draw::quad(shape, colour);
    }
    bool updateDeviceConfig(const TrackGroupRef&) override { return std::exchange(redraw, false); }
    void selectionLoopStopped() override { ++loopStops; }
    void selectionLoopStarted() override { ++loopStarts; }
    void refreshFbo() override { ++fboRefreshes; }
    float getScale(const DeviceConfig&) override { return aspect; }
    void setMode(int) override {}
    void setFlip(bool flag) override { editing = flag; }

    TrackGroupRef group;
    ColorA colour{1.0f, 0.0f, 0.0f, 1.0f};
    float aspect = 1.0f;
    bool redraw = false;
    bool editing = false;
    int groupCalls = 0;
    int draws = 0;
    int loopStops = 0;
    int loopStarts = 0;
    int fboRefreshes = 0;
};

inline fw::MouseEvent mouseAt(vec2 p, fw::MouseEvent::Button b = fw::MouseEvent::Left, unsigned mods = 0)
{
    return fw::MouseEvent(glm::ivec2(p), b, mods | static_cast<unsigned>(b));
}

class CustomLayoutFixture : public ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        auto make = [this] {
            auto v = std::make_shared<StandInVisualization>();
            made.push_back(v);
            return v;
        };
        VisualizationMakers::get().makeDynamic = make;
        VisualizationMakers::get().makeStatic = make;
        ui = std::make_shared<CustomPreviewUi>(&content, &content, list);
    }

    void TearDown() override { VisualizationMakers::get() = {}; }

    TrackViewOptions& options() { return list->getTrackViewOptions(); }
    TrackViewItem& item(size_t i) { return options().getItems().at(i); }

    // Places item i by hand (layout units) and fixes the scale at 400.
    void place(size_t i, vec2 position, vec2 size, float rotation = 0.0f)
    {
        auto& it = item(i);
        it.params.position = position;
        it.params.size = size;
        it.params.rotation = rotation;
        it.params.autosetup = false;
        ui->fitBounds = Rectf(-0.5f, -0.5f, 0.5f, 0.5f);
    }

    // A press, optional drags and a release, each run through hover first as the pointer moves.
    void click(vec2 p, unsigned mods = 0)
    {
        drag({p}, mods);
    }
    void drag(const std::vector<vec2>& path, unsigned mods = 0)
    {
        auto move = mouseAt(path.front(), fw::MouseEvent::None, mods);
        ui->mouseMove(move);
        auto down = mouseAt(path.front(), fw::MouseEvent::Left, mods);
        ui->mouseDown(down);
        for (size_t i = 1; i < path.size(); ++i) {
            auto d = mouseAt(path[i], fw::MouseEvent::Left, mods);
            ui->mouseDrag(d);
        }
        auto up = mouseAt(path.back(), fw::MouseEvent::Left, mods);
        ui->mouseUp(up);
    }

    Rectf content{0, 0, 400, 400};
    std::shared_ptr<CustomPreviewUi> ui;
    std::vector<std::shared_ptr<StandInVisualization>> made;
};

} // namespace ks::test
