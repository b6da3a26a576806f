#pragma once
// The image source of the local library page: a folder on the local disk, listed without
// recursion, filtered by a search text, and its pictures loaded into thumbnail records. It has
// no thread of its own: the page calls it on the main thread, and getThumbnail also on its
// loader threads, which is why the thumbnail cache is guarded by a mutex. The listing is the
// main thread's alone.
#include "library/ImageSource.h"

#include <map>
#include <mutex>

namespace ks {

class LocalImageSource : public IImageSource {
public:
    LocalImageSource();
    ~LocalImageSource() override;

    // Every direct child, hidden files and non-pictures included, sorted by name with ASCII
    // letters compared as upper case; folders take their place by name. A folder that cannot
    // be read (or read to its end) is logged and gives what was read.
    std::vector<ImageSourceEntry> listDirectory(const std::filesystem::path& path) override;
    // Entries of the last listing whose name holds `text`, both with ASCII letters lower-cased.
    std::vector<ImageSourceEntry> filterEntries(const std::string& text) override;
    ThumbImageDataRef getThumbnail(const std::filesystem::path& path) override;
    ThumbImageDataRef findCachedThumbnail(const std::filesystem::path& path) override;
    void clearThumbnailCache() override;
    // Nothing here can be interrupted.
    void cancel() override {}
    // Logs "Failed to load image: <path>, exception type: <type>, what: <text>" on a failure.
    SurfaceRef loadImage(const std::filesystem::path& path) const override;

private:
    std::vector<ImageSourceEntry> entries;
    std::mutex thumbnailMutex;
    // Keyed by the path's text.
    std::map<std::string, ThumbImageDataRef> thumbnails;
};

} // namespace ks
