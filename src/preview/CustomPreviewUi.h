#pragma once
// The editor of the custom preview layout: every track group of the current view is one preview
// item, a turnable rectangle in layout units (TrackViewItem). Clicks and a rubber band select
// groups; the active items move, resize (aspect kept) and rotate as one block; a right click opens
// the items' menu. Every completed edit of the active item is announced on onStoreHistoryStep, so
// the undo history takes one step per edit. Owned by the custom monitor. Main thread only.
//
// On screen an item is its shape at getScale(), moved by the view centre (the centre of viewRect
// shifted by panOffset). The scale is the view's width while the layout is automatic, else the
// largest that keeps the layout recorded by fitToView wholly visible.
#include "preview/MultiRotation.h"
#include "preview/PointEdgeUi.h"

#include <cstddef>
#include <memory>

namespace ks {

class TrackViewItem;
class TrackViewOptions;

// The rubber band of a selection drag, in screen pixels.
struct SelectionRect {
    bool replace = false;
    bool changed = false;
    Rectf rect{0, 0, 0, 0};
    bool active = false;
};

class CustomPreviewUi : public PointEdgeUi {
public:
    CustomPreviewUi(Rectf* contentRect, Rectf* boundsRect, std::shared_ptr<TrackList> trackList);

    void update() override;
    bool isActive() override;
    void draw() override;
    bool takeChanged() override;
    void mouseDown(fw::MouseEvent& e) override;
    void mouseDrag(fw::MouseEvent& e) override;
    void mouseUp(fw::MouseEvent& e) override;
    void beginEdit() override;
    void endEdit() override;
    void beginMove(fw::MouseEvent& e) override;
    void move(fw::MouseEvent& e) override;
    void updateActiveRect() override;
    void transformation(Transform t, fw::MouseEvent& e) override;
    bool isRotating() override { return multiRotation.hasShapes(); }
    float getRotation() override { return multiRotation.getStartAngle(); }
    void beginRotation() override;
    void rotate(float angle) override;
    void endRotation() override;

    float getScale();
    vec2 getViewCentre() const { return viewRect.getCenter() + panOffset; }
    RectShape getItemShape(const TrackViewItem& item);
    // The single selected item's shape, else the unrotated bounds of the active items.
    RectShape getActiveShape();
    // The same in layout units, not moved to the view.
    RectShape getActiveShapeUnscaled();
    // Pan and zoom back to 1; the items centred and resized so that the block fills the view.
    void fitToView();
    // Back to the automatic layout; the owner lays the items out again.
    void resetLayout();
    void selectOnClick(fw::MouseEvent& e);
    void selectInRect();

    MultiRotation multiRotation;
    bool clickPending = false;
    SelectionRect selection;
    // Where the next click starts among overlapping items.
    std::size_t nextClickIndex = 0;
    int pressedIndex = -1;
    // Bounds of all items in layout units as fitToView left them.
    Rectf fitBounds{0, 0, 0, 0};

private:
    TrackViewOptions& viewOptions();
    void drawItem(TrackViewItem& item, const RectShape& shape);
};

} // namespace ks
