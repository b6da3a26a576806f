#pragma once
// Where the image pages get their pictures: a source lists a location (pictures and folders),
// filters the listing by a search text and turns a picture into the thumbnail record its tile
// draws and its dropped element is made from. The local folder and the online pattern service
// are the two sources.
//
// Threads: getThumbnail (and so loadImage) runs on the pages' loader threads and on the image
// importer's worker; everything else on the main thread. A record is written only by the
// thread that makes it and, once handed out, by prepareTexture on the main thread.
#include "images/ImageKey.h"

#include "fw/Geometry.h"
#include "fw/Surface.h"
#include "fw/Texture.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ks {

// One listed entry, copied freely between the pages and their workers.
struct ImageSourceEntry {
    // Where the picture is (or will be) on the local disk, or the folder; the key of the
    // thumbnail operations.
    std::filesystem::path path;
    // What a search compares: the file or folder name with its extension, or a pattern's title.
    std::string name;
    bool isFolder = false;
};

// The thumbnail record of one picture, shared by a source's cache, its tiles and the elements
// made from them.
struct ThumbImageData {
    // Any thread: keys the full picture and reduces it to 200 pixels high without alpha (the
    // transparent parts of a premultiplied picture turn black).
    ThumbImageData(std::string path, SurfaceRef image);

    // Main thread (GL), while `texture` is empty: uploads the reduced copy as a repeating
    // texture, sets the drag preview's size and area and drops the copy.
    void prepareTexture();

    std::string path;
    // Pixel hash of the full picture, then its width and height.
    ImageKey key;
    // Full size; premultiplied when it has alpha.
    SurfaceRef image;
    // Set by the online source only: it tells a pattern from a local file.
    std::optional<int> patternId;
    gl::TextureRef texture;
    // The drag preview's size: 80 high and proportionally wide, at least 80 wide.
    Rectf displayRect{0.0f, 0.0f, 0.0f, 0.0f};
    // The part of the texture drawn into displayRect.
    Area textureArea{0, 0, 0, 0};
    // The reduced copy until the texture exists.
    SurfaceRef thumbSurface;
};

using ThumbImageDataRef = std::shared_ptr<ThumbImageData>;

class IImageSource {
public:
    virtual ~IImageSource() = default;

    // Lists the location, keeps the listing as the current one and returns a copy. May block.
    virtual std::vector<ImageSourceEntry> listDirectory(const std::filesystem::path& path) = 0;
    // The entries matching `text`; an empty text gives the unfiltered list.
    virtual std::vector<ImageSourceEntry> filterEntries(const std::string& text) = 0;
    // The cached record, else the picture loaded (loadImage) and cached; null when it cannot be
    // loaded, and then nothing is cached, so a later call tries again.
    virtual ThumbImageDataRef getThumbnail(const std::filesystem::path& path) = 0;
    // The cached record or null; never loads.
    virtual ThumbImageDataRef findCachedThumbnail(const std::filesystem::path& path) = 0;
    // Records already handed out stay valid.
    virtual void clearThumbnailCache() = 0;
    // Asks work in progress inside the source to stop at its next check.
    virtual void cancel() = 0;
    // The full picture (premultiplied when it has alpha), or null on a failure, which the source
    // logs.
    virtual SurfaceRef loadImage(const std::filesystem::path& path) const = 0;
};

} // namespace ks
