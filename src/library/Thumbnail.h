#pragma once
// A tile of a library page: an 80 x 80 picture with its name below, which a click brings the
// property panel of its element kind for and which can be dragged onto the timeline, where it
// becomes a new element. This is the base every tile shares: the label and its tooltip, the
// press, click and drag state and the per-frame fade of the drag preview. Created on the main
// thread or a library loader thread, then used on the main thread only.
#include "draw/TextLabel.h"

#include "fw/Events.h"
#include "fw/Geometry.h"

#include <memory>
#include <string>

namespace ks {

class AbstractElement;
class ImageBuffer;

class Thumbnail {
public:
    Thumbnail(std::string name, const Rectf* visibleRect, int type);
    virtual ~Thumbnail();
    Thumbnail(const Thumbnail&) = delete;
    Thumbnail& operator=(const Thumbnail&) = delete;

    // Draws nothing while out of sight; ends with the label.
    virtual void draw() = 0;
    // The drag preview while pressed; the page's overlay pass calls it.
    virtual void drawDragged() = 0;
    // Offers the full name as tooltip over a label that had to be shortened or changed.
    virtual void mouseMove(fw::MouseEvent& event);
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    // The tile's new timeline element; `images` is the show's image store. Null for a tile
    // that makes none.
    virtual std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) = 0;
    // Called every frame by update.
    virtual void updateParams();

    // The drag fade, then updateParams. A change of the fade marks the tile dirty, so that the
    // page reports a new frame while the preview fades in and when it goes.
    void update();
    void dragTo(fw::MouseEvent& event);
    bool hitTest(fw::MouseEvent& event) const;
    bool isVisible() const;
    // The name with non-ASCII runs as "?", shortened with dots to the tile's width; measures
    // with the interface font, so main thread.
    void makeLabel();
    // Builds the label when it has no text yet.
    void drawLabel();

    bool isPressed() const { return pressed; }
    float getDragAlpha() const { return dragAlpha; }
    const std::string& getName() const { return name; }
    int getType() const { return type; }
    const TextLabel& getLabel() const { return label; }

    bool dirty = false;
    Rectf tileRect{0.0f, 0.0f, 80.0f, 80.0f};
    Rectf labelRect{0.0f, 0.0f, 0.0f, 0.0f};
    vec2 dragPos{0.0f, 0.0f};
    vec2 position{0.0f, 0.0f};

    // Element kind of folder tiles, which make no element.
    static constexpr int folderType = 1004;
    static constexpr float maxDragAlpha = 0.7f;

protected:
    // Where drag previews stand: at the timeline's x of the time under the mouse (snapped
    // there by the timeline), at the height of the mouse.
    vec2 dragPreviewPosition() const;

    bool pressed = false;
    std::string name;
    TextLabel label;
    float dragAlpha = 0.0f;
    const Rectf* visibleRect = nullptr;
    int type = 0;
};

using ThumbnailRef = std::shared_ptr<Thumbnail>;

} // namespace ks
