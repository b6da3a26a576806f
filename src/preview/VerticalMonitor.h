#pragma once
// The preview panel's monitor of preview mode 2: every group of the current view as an upright
// LED column side by side, in one or more rows, each playing the group's current element through
// the column program in time with playback, with the group's name underneath. A click on a column
// or its name selects its group; hovering shows the name. It redraws on every change of the
// playback time while shown, since the columns animate. Main thread only.
#include "preview/MonitorChange.h"
#include "ui/UiComponent.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ks {

class PreviewSettings;
class TrackList;

class VerticalMonitor : public UiComponent {
public:
    // Where the columns of `n` groups go in `area`.
    struct Layout {
        std::vector<Rectf> bars;
        float columnWidth = 0.0f;
        int rows = 0;
        int cols = 0;
        float barW = 0.0f;
        float gap = 0.0f;
        float barH = 0.0f;
        float colGap = 0.0f;
    };

    VerticalMonitor(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::shared_ptr<TrackList> trackList,
                    std::shared_ptr<PreviewSettings> settings);
    ~VerticalMonitor() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    bool newRender() override;

    void layout();

    // Columns 8.4 % of the height wide, at least 1.5 column widths apart, in up to 12 rows; none
    // for no group, an area narrower than a column or rows too low for a column of any height.
    static Layout computeLayout(std::size_t n, const Rectf& area);

    const std::vector<Rectf>& getBarRects() const { return barRects; }
    float getColumnWidth() const { return columnWidth; }

private:
    bool takesMouse(const fw::MouseEvent& event) const;

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> settings;
    std::vector<Rectf> barRects;
    float columnWidth = 0.0f;
    int lastMode = -1;
    int lastTime = 0;
    MonitorChange changes;
    std::size_t lastGroupCount = 0;
};

} // namespace ks
