#pragma once
// The preview panel's overview beside the main monitor: one square per group of the current view
// in a grid that fills the area, each showing the current element of each of the group's tracks,
// outlined white for the selected group, with the group's name underneath. A click on a square
// selects its group; hovering shows its name. Shown in preview modes 0 and 1 unless the video
// takes its place. It redraws only when a current or main element, the selection or the play
// state changed, not on every time step. Main thread only.
#include "preview/MonitorChange.h"
#include "ui/UiComponent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ks {

class PreviewSettings;
class TrackList;

class SquareMonitor : public UiComponent {
public:
    SquareMonitor(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::shared_ptr<TrackList> trackList,
                  std::shared_ptr<PreviewSettings> settings);
    ~SquareMonitor() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    bool newRender() override;

    void layout();

    // The squares of `n` cells that fill an area of `size` whose upper-left corner is `origin`,
    // row by row; none for no group or an area without room for a column.
    static std::vector<Rectf> layoutSquares(std::size_t n, vec2 size, vec2 origin);
    // A square less the name strip below it.
    static Rectf drawingArea(const Rectf& square);

    const std::vector<Rectf>& getCellRects() const { return cellRects; }
    const std::vector<Rectf>& getItemRects() const { return itemRects; }

private:
    // Enabled, not yet handled and inside the clip rectangle.
    bool takesMouse(const fw::MouseEvent& event) const;

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> settings;
    std::vector<Rectf> cellRects;
    std::vector<Rectf> itemRects;
    MonitorChange changes;
    std::size_t lastGroupCount = 0;
};

} // namespace ks
