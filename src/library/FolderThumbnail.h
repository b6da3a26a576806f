#pragma once
// The tile of a sub-folder on the local image page: a folder picture (lit while the mouse is on
// it) and the folder's name. A click that began on the tile opens the folder through the page's
// callback; it asks for no property panel, and dropped on the timeline it makes nothing.
// Main thread only.
#include "library/Thumbnail.h"

#include <filesystem>
#include <functional>

namespace ks {

class FolderThumbnail : public Thumbnail {
public:
    FolderThumbnail(const Rectf* visibleRect, std::filesystem::path path,
                    std::function<void(const std::filesystem::path&)> onOpen);
    ~FolderThumbnail() override;

    void draw() override;
    void drawDragged() override {}
    // The tooltip, then the hover look; entering and leaving mark the tile dirty once each.
    void mouseMove(fw::MouseEvent& event) override;
    // Ends the press wherever the mouse is; opens the folder when the press began on the tile
    // and the release is on it too.
    void mouseUp(fw::MouseEvent& event) override;
    std::shared_ptr<AbstractElement> createElement(ImageBuffer*) override { return nullptr; }

    const std::filesystem::path& getPath() const { return path; }
    bool isHovered() const { return hovered; }

private:
    std::filesystem::path path;
    std::function<void(const std::filesystem::path&)> onOpen;
    bool hovered = false;
    bool hoverShown = false;
};

} // namespace ks
