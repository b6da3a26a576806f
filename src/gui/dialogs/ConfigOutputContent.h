#pragma once
// The device configurator's right-hand page: the LED buffer and its A/B split as bars, then every
// LED strip output ("Digital output N") with a row per segment (its first and last buffer index,
// shown from 1, a button that swaps them, its LED count and a bar of where it lies in the buffer),
// and at the bottom "+ Add output" or "- Remove". In advanced mode the counts are editable, each
// output shows its total and its last row adds and removes segments. The page keeps no values:
// its widgets are bound to the model's fields, and the dialog rebuilds it with setComponents
// after every structural change. Main thread only.
#include "gui/ConfigParamControl.h"
#include "ui/Content.h"

#include <memory>
#include <vector>

namespace ks {

class ConfigOutputContent : public Content {
public:
    ConfigOutputContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<ConfigParamControl> model);
    ~ConfigOutputContent() override;

    // Releases every component and builds the page from the model.
    void setComponents();
    // The page as tall as its layout, as wide as the window.
    void resize() override;

    static constexpr float indicatorWidth = 442.0f;

    std::shared_ptr<ConfigParamControl> model;
    vec2 cursor{0.0f, 0.0f};
    float contentHeight = 0.0f;
    float huePhase = 0.0f;

private:
    void addSegmentRow(const ConfigParamControl::OutputRef& output, const ConfigParamControl::SegmentRef& segment,
                       int outputPosition);

    // The outputs the widgets are bound to, kept until the next build.
    std::vector<ConfigParamControl::OutputRef> shownOutputs;
};

} // namespace ks
