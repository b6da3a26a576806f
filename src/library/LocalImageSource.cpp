/*
 * Lists one folder, filters that list by name and turns picture files into thumbnail records kept
 * in a map. The listing stays in the object and a filter works on this stored copy without reading
 * the disk, so listDirectory has to run before filterEntries. Records are looked up by path text
 * and loaded on a miss. The map is touched only under thumbnailMutex; the listing has no lock.
 */
#include "library/LocalImageSource.h"

#include "files/PathUtils.h"
#include "utils/SafeGet.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <typeinfo>

namespace ks {

namespace fs = std::filesystem;

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

LocalImageSource::LocalImageSource() = default;

LocalImageSource::~LocalImageSource() = default;

std::vector<ImageSourceEntry> LocalImageSource::listDirectory(const fs::path& path)
{
    entries.clear();
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        // This error is kept apart from `ec`: an entry whose kind cannot be read counts as no
        // folder, and the listing goes on.
        const bool folder = it->is_directory(kindError);
        entries.push_back({it->path(), it->path().filename().string(), folder});
    }
    if (ec)
        KS_LOG_E("Failed to list folder: " << path.string() << ", what: " << ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const ImageSourceEntry& a, const ImageSourceEntry& b) { return utils::comparePaths(a.path, b.path); });
    return entries;
}

std::vector<ImageSourceEntry> LocalImageSource::filterEntries(const std::string& text)
{
    if (text.empty())
        return entries;
    const std::string wanted = lowerAscii(text);
    std::vector<ImageSourceEntry> found;
    // "ROSE" finds "Primrose.png"; bytes outside ASCII are not folded and must match exactly.
    for (const auto& entry : entries)
        if (lowerAscii(entry.name).find(wanted) != std::string::npos)
            found.push_back(entry);
    return found;
}

ThumbImageDataRef LocalImageSource::getThumbnail(const fs::path& path)
{
    const std::string key = path.string();
    {
        std::lock_guard lock(thumbnailMutex);
        if (auto it = thumbnails.find(key); it != thumbnails.end())
            return it->second;
    }
    // Decoding runs unlocked, so that the main thread never waits for it; two loaders asking
    // for one path at once both decode it, and the first record stored is the one kept.
    SurfaceRef image = loadImage(path);
    // A failure is not stored, so the next request for this path tries the file again.
    if (!image)
        return nullptr;
    auto record = std::make_shared<ThumbImageData>(key, std::move(image));
    std::lock_guard lock(thumbnailMutex);
    return thumbnails.emplace(key, std::move(record)).first->second;
}

ThumbImageDataRef LocalImageSource::findCachedThumbnail(const fs::path& path)
{
    std::lock_guard lock(thumbnailMutex);
    auto it = thumbnails.find(path.string());
    return it == thumbnails.end() ? nullptr : it->second;
}

void LocalImageSource::clearThumbnailCache()
{
    // Only the swap runs under the lock. The old records are released when `old` goes out of
    // scope, after the mutex is free, so loader threads need not wait for that; records still
    // referenced elsewhere live on.
    std::map<std::string, ThumbImageDataRef> old;
    {
        std::lock_guard lock(thumbnailMutex);
        old.swap(thumbnails);
    }
}

SurfaceRef LocalImageSource::loadImage(const fs::path& path) const
{
    try {
        auto surface = std::make_shared<Surface>(fw::loadImage(path));
        if (surface->hasAlpha())
            fw::premultiply(*surface);
        return surface;
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to load image: " << path.string() << ", exception type: " << utils::demangle(typeid(e).name())
                                          << ", what: " << e.what());
    }
    return nullptr;
}

} // namespace ks
