/*
 * Draws a folder's tile, follows the mouse over it and calls onOpen with the folder's path after a
 * click. mouseMove keeps the hover state that draw uses to choose the picture, and mouseUp relies
 * on the pressed flag of the base tile.
 */
#include "library/FolderThumbnail.h"

#include "draw/Draw.h"
#include "ui/AssetTexture.h"

#include <utility>

namespace ks {

namespace {

// All four edges count as inside, so a point on a border shared by two tiles is in both.
bool inside(const Rectf& r, vec2 p)
{
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

} // namespace

// The base is built before the members, so the name is taken from path_ before path moves it away.
FolderThumbnail::FolderThumbnail(const Rectf* visibleRect_, std::filesystem::path path_,
                                 std::function<void(const std::filesystem::path&)> onOpen_)
    : Thumbnail(path_.filename().string(), visibleRect_, folderType), path(std::move(path_)), onOpen(std::move(onOpen_))
{
}

FolderThumbnail::~FolderThumbnail() = default;

void FolderThumbnail::draw()
{
    if (!isVisible())
        return;
    // Shared by every folder tile, loaded at the first draw of any.
    static AssetTexture plain("thumbFolder.png");
    static AssetTexture lit("thumbFolderHovered.png");
    Draw::texture(hovered ? lit.get() : plain.get(), tileRect + position);
    drawLabel();
}

void FolderThumbnail::mouseMove(fw::MouseEvent& event)
{
    Thumbnail::mouseMove(event);
    hovered = inside(tileRect + position, vec2(event.getPos()));
    if (hovered != hoverShown) {
        hoverShown = hovered;
        dirty = true;
    }
}

void FolderThumbnail::mouseUp(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    // The press is over before onOpen runs, so the callback never finds the tile still pressed.
    const bool wasPressed = pressed;
    pressed = false;
    if (wasPressed && inside(tileRect + position, vec2(event.getPos())) && onOpen)
        onOpen(path);
}

} // namespace ks
