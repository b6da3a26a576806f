#pragma once
// The tile of one picture of an image page: the leftmost square of its thumbnail (repeated when
// the thumbnail is narrower), its file name and a badge with the picture's height. Dragged onto
// the timeline it becomes an image element; its right-click menu deletes a local picture's
// file or puts the picture into the selected elements. Made on a loader thread or the main
// thread, then used on the main thread only; the texture is made at the first draw.
#include "library/ImageSource.h"
#include "library/Thumbnail.h"

#include <memory>

namespace ks {

class ImgThumbnail : public Thumbnail, public std::enable_shared_from_this<ImgThumbnail> {
public:
    ImgThumbnail(const Rectf* visibleRect, ThumbImageDataRef data);
    ~ImgThumbnail() override;

    void draw() override;
    // The whole thumbnail, 80 high and proportionally wide, fading in.
    void drawDragged() override;
    // A right press on the tile opens its menu: "Delete image" (local pictures only) and
    // "Replace selected".
    void mouseDown(fw::MouseEvent& event) override;
    // Brings the picture into the show's store and binds a new image element to it; null when
    // the store refuses it or cannot copy its file (logged).
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;

    // The confirmation of "Delete image".
    std::string deleteQuestion() const;
    // Removes the picture's file and asks the library to drop tiles whose files are gone; a
    // file already gone counts as removed. Any other failure goes to the status line and the
    // library is left as it is.
    void deleteFile();

    const ThumbImageDataRef& getData() const { return data; }
    const TextLabel& getHeightLabel() const { return heightLabel; }
    vec2 getHeightLabelOffset() const { return heightLabelOffset; }

private:
    void openMenu(vec2 position);

    ThumbImageDataRef data;
    TextLabel heightLabel;
    vec2 heightLabelOffset{0.0f, 0.0f};
};

using ImgThumbnailRef = std::shared_ptr<ImgThumbnail>;

} // namespace ks
