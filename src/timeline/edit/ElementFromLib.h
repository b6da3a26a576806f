#pragma once
// Drops a library tile onto the timeline. While a tile is dragged the tracks under the mouse are
// the drop targets, outlined in the overlay, and the time fields show the drop time with no
// length; a release over targets has the tile make its element, puts it at the drop time with
// no length and hands it to the placement, which stretches and commits it. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "elements/AbstractElement.h"
#include "model/Track.h"

#include <memory>
#include <vector>

namespace ks {

class ElementPlacement;
class Thumbnail;

class ElementFromLib : public TrackEventManager {
public:
    ElementFromLib(std::shared_ptr<TrackList> trackList, std::shared_ptr<ElementPlacement> placement);
    ~ElementFromLib() override;

    void mouseUp(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void drawOverlay() override;

    const std::vector<TrackRef>& getDropTracks() const { return dropTracks; }
    int getDropTime() const { return dropTime; }
    const AbstractElementRef& getElement() const { return element; }
    const std::shared_ptr<Thumbnail>& getDraggedTile() const { return draggedTile; }
    // The outline drawn over the targets; empty without targets.
    Rectf getDropOutline() const;

    // How far a track's band reaches past its border, and how far a group's own edge keeps off.
    static constexpr float borderReach = 3.0f;

private:
    void updateDropTracks(fw::MouseEvent& event);
    void drop();

    std::shared_ptr<Thumbnail> draggedTile;
    AbstractElementRef element;
    std::vector<TrackRef> dropTracks;
    int dropTime = -1;
    std::shared_ptr<ElementPlacement> placement;
    // Held weakly by the hooks on the track list and the tile queue.
    std::shared_ptr<ElementFromLib*> alive = std::make_shared<ElementFromLib*>(this);
};

} // namespace ks
