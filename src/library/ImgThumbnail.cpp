/*
 * Draws a picture's tile from its shared record, and on request turns the record into a timeline
 * element or deletes its file. The first draw or drag uploads the texture, and the badge's text
 * and offset are worked out once and kept. Menu and dialog callbacks find the tile again through a
 * weak reference. A deletion removes the file and posts an action; the tile itself goes when the
 * library handles that action.
 */
#include "library/ImgThumbnail.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "draw/Draw.h"
#include "elements/ElementType.h"
#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"
#include "model/TrackList.h"
#include "ui/ConfirmDialog.h"
#include "ui/Menu.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <filesystem>
#include <typeinfo>
#include <utility>

namespace ks {

namespace fs = std::filesystem;

namespace {

constexpr float badgeFontSize = 10.0f;
const Rectf badgeRect(0.0f, 0.0f, 18.0f, 12.0f);
const Area tileArea(0, 0, 200, 200);

// The show learns here how a tile makes its element: it cannot see the tiles.
[[maybe_unused]] const bool tileMakerRegistered = [] {
    TrackList::tileElementMaker() = [](ImgThumbnail* tile, ImageBuffer* images) {
        return tile->createElement(images);
    };
    return true;
}();

} // namespace

// The base is built before the member, so data_ can still be read for the file name and is moved
// from afterwards. A null record gives an empty name.
ImgThumbnail::ImgThumbnail(const Rectf* visibleRect_, ThumbImageDataRef data_)
    : Thumbnail(fs::path(data_ ? data_->path : std::string()).filename().string(), visibleRect_,
                static_cast<int>(ElementType::Img)),
      data(std::move(data_))
{
    heightLabel.fontSize = badgeFontSize;
}

ImgThumbnail::~ImgThumbnail() = default;

void ImgThumbnail::draw()
{
    if (!isVisible() || !data)
        return;
    if (!data->texture)
        data->prepareTexture();
    Draw::textureArea(data->texture, tileRect + position, tileArea);
    drawLabel();
    Draw::rect(badgeRect + position, ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    if (heightLabel.text.empty()) {
        heightLabel.setText(std::to_string(data->image ? data->image->getHeight() : 0));
        heightLabel.setFontSize(badgeFontSize);
    }
    // A zero offset means not yet computed, which works because a computed one has 10 as its y. A
    // text 12 wide is centred at x (18 - 12) * 0.5 = 3.
    if (heightLabelOffset == vec2(0.0f))
        heightLabelOffset = vec2((badgeRect.getWidth() - Draw::textWidth(heightLabel.text, badgeFontSize).x) * 0.5f, 10.0f);
    Draw::label(heightLabel, position + heightLabelOffset);
}

void ImgThumbnail::drawDragged()
{
    if (!pressed || !data)
        return;
    if (!data->texture)
        data->prepareTexture();
    Draw::textureAreaAlpha(data->texture, data->displayRect + dragPreviewPosition(), data->textureArea, dragAlpha);
}

void ImgThumbnail::mouseDown(fw::MouseEvent& event)
{
    Thumbnail::mouseDown(event);
    // The base sees the press first, and a press already handled opens no menu.
    if (event.isHandled() || !event.isRightDown() || !hitTest(event))
        return;
    openMenu(vec2(event.getPos()));
}

void ImgThumbnail::openMenu(vec2 at)
{
    auto menu = Menu::create();
    // The menu may outlive the tile (the page rebuilds its tiles): it holds the tile weakly.
    const std::weak_ptr<ImgThumbnail> weak = weak_from_this();
    if (data && !data->patternId) {
        menu->addItem("Delete image", [weak] {
            auto tile = weak.lock();
            if (!tile)
                return;
            // The dialog can outlast the tile too, so its callback takes the weak reference and
            // locks it again once the answer comes.
            ConfirmDialog::showConfirm(tile->deleteQuestion(), "Delete", [weak] {
                if (auto confirmed = weak.lock())
                    confirmed->deleteFile();
            });
        });
    }
    menu->addItem("Replace selected", [weak] {
        if (auto tile = weak.lock())
            onReplaceSelectedImage.call(tile.get());
    });
    menu->open(at);
}

std::string ImgThumbnail::deleteQuestion() const
{
    // Characters outside ASCII are replaced for display only; deleteFile works from the real path.
    const std::string fileName = utils::replaceNonAscii(fs::path(data->path).filename(), '_');
    return "The image will be deleted permanently.\n\nDelete \"" + fileName + "\"?";
}

void ImgThumbnail::deleteFile()
{
    const fs::path file(data->path);
    std::error_code ec;
    fs::remove(file, ec);
    // A missing file normally leaves ec clear; the second test also accepts it when it is reported
    // as an error.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        KS_LOG_E("Failed to delete image: " << file.string() << ", what: " << ec.message());
        pushStatusMessage("Image not deleted: " + utils::replaceNonAscii(file.filename(), '_') + " (" + ec.message() + ")",
                          false);
        return;
    }
    // The tile stays in place until the library's update takes this action and finds the file
    // gone.
    postAction(action::RebuildLibrary);
}

std::shared_ptr<AbstractElement> ImgThumbnail::createElement(ImageBuffer* images)
{
    if (!images || !data || !data->image)
        return nullptr;
    auto element = std::make_shared<ImgElement>();
    int id = -1;
    // An import fails in two ways, by an exception or by a negative id. Both end in null, so the
    // caller never gets an element without a picture.
    try {
        id = images->importImage(fs::path(data->path), data->key, data->image);
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to import image: " << data->path << ", exception type: " << utils::demangle(typeid(e).name())
                                            << ", what: " << e.what());
        return nullptr;
    }
    if (id < 0)
        return nullptr;
    element->setImage(images, id);
    return element;
}

} // namespace ks
