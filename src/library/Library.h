#pragma once
// The base of every library page: a page of the library window holding tiles, laid out in a grid
// of 100-point columns that grows downwards (the window scrolls it), drawn over the panel grey,
// with a text while it has no tile and "Loading..." under the grid while busy. A left press on a
// tile hands it to the timeline's drop handler (onLibraryThumbnailDragged); while the button is
// held the tile's drag preview follows the mouse in the overlay pass.
//
// Main thread, except two members that loader threads of derived pages write: `loading`, and the
// empty-page text through setEmptyText. Events reach the tiles over a copy of `thumbs`, so a
// handler that makes the page rebuild its tiles cannot break the pass.
#include "library/Thumbnail.h"
#include "ui/Content.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

class TrackList;

class Library : public Content {
public:
    // `bounds` is the page rectangle, widened and lengthened by the layout; `visibleRect` the
    // library window's visible area, against which the tiles clip. The window keeps both.
    Library(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList);
    ~Library() override;

    // The components, then every tile.
    void update() override;
    // The components, then the grid.
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    // Tiles follow with dragTo.
    void mouseDrag(fw::MouseEvent& event) override;
    // Tiles, then the first pressed tile goes to the timeline, then the components.
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    // Active and dirty, and the grid laid out again (a page resized while hidden comes back
    // right); the components are neither resized nor updated.
    void activate() override;
    void draw() override;
    // The tiles' drag previews.
    void drawOverlay() override;
    // Tiles that changed make the page dirty; then as Content.
    bool newRender() override;
    // True while the page loads entries it will show; "Loading..." stands below the grid.
    virtual bool isBusy() const { return false; }

    // Columns of visible width / 100 (at least one), rows of 130 points below `gridTop`, each
    // tile centred in its column; the page's size follows. Derived pages call it after they
    // change `thumbs`.
    void layoutThumbnails();

    // Any thread.
    void setEmptyText(const std::string& text);
    std::string getEmptyText() const;

    // In grid order. Main thread only.
    std::vector<std::shared_ptr<Thumbnail>> thumbs;
    // Held for the page's life; the base does not read it.
    std::shared_ptr<TrackList> trackList;
    // Set by a derived page when it starts loading, cleared by its loader thread.
    std::atomic<bool> loading{false};
    // Room above the grid (the image pages' header).
    float gridTop = 0.0f;

    static constexpr float columnWidth = 100.0f;
    static constexpr float rowHeight = 130.0f;
    static constexpr float busyRoom = 30.0f;

private:
    mutable std::mutex emptyTextMutex;
    std::string emptyText = "Drop images here to import.";
};

} // namespace ks
