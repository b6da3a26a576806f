/*
 * Fills an image page from its source and keeps the shown tiles in step with what the loader
 * threads deliver. loadEntries makes the folder tiles and starts a thread that runs loadEntry for
 * each picture; loadEntry adds to allThumbs and raises thumbsChanged, and update answers with
 * refreshThumbs, which rebuilds thumbs. stopLoading raises the generation, which turns a running
 * loader away at its next check.
 */
#include "library/ImageLibrary.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "library/FolderThumbnail.h"
#include "library/ImgThumbnail.h"

#include "fw/Log.h"

#include <utility>

namespace ks {

namespace fs = std::filesystem;

ImageLibrary::ImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList_,
                           std::shared_ptr<IImageSource> source_, int tabIndex_)
    : Library(bounds, visibleRect, std::move(trackList_)), source(std::move(source_)), tabIndex(tabIndex_)
{
    header = std::make_shared<ImageLibraryHeader>(
        bounds, visibleRect, vec2(25.0f, 20.0f),
        [this] {
            loadFolder(currentFolder.parent_path());
            setSearchText("");
        },
        [this](const std::string& text) { setSearchText(text); });
    components.push_back(header);
    gridTop = headerRoom;
}

// The generation rises before the join, so each loader leaves its loop at its next check instead
// of working through its whole list.
ImageLibrary::~ImageLibrary()
{
    ++generation;
    if (source)
        source->cancel();
    joinLoaderThreads();
}

// May be called more than once: the loader and the list are emptied, so the second call, from this
// class after a derived page, finds nothing to join.
void ImageLibrary::joinLoaderThreads()
{
    if (loaderThread && loaderThread->joinable())
        finishedThreads.push_back(loaderThread);
    loaderThread.reset();
    for (auto& t : finishedThreads)
        if (t->joinable())
            t->join();
    finishedThreads.clear();
}

void ImageLibrary::update()
{
    Library::update();
    if (thumbsChanged)
        refreshThumbs();
}

void ImageLibrary::loadEntries(const std::vector<ImageSourceEntry>& entries)
{
    KS_LOG_I("loadEntries: " << entries.size() << " entries from source");
    for (const auto& entry : entries)
        if (entry.isFolder)
            addFolderThumb(entry.path);
    // Read here and not in the thread: a stopLoading that comes before the thread starts running
    // would otherwise go unnoticed, and the old loader would pass as current.
    const int gen = generation;
    if (loaderThread && loaderThread->joinable())
        finishedThreads.push_back(loaderThread);
    loaderThread = std::make_shared<std::thread>([this, entries, gen] {
        int loaded = 0;
        for (const auto& entry : entries) {
            if (generation != gen)
                break;
            if (!entry.isFolder && loadEntry(entry.path, gen))
                ++loaded;
        }
        if (generation == gen)
            loading = false;
        KS_LOG_I("Library loading thread finished. " << loaded << " images loaded.");
    });
}

void ImageLibrary::addFolderThumb(fs::path path)
{
    std::lock_guard lock(thumbsMutex);
    allThumbs.push_back(std::make_shared<FolderThumbnail>(&viewRect, std::move(path), [this](const fs::path& folder) {
        currentFolder = folder;
        setSearchText("");
        postAction(action::ReloadLibrary);
    }));
}

bool ImageLibrary::loadEntry(const fs::path& path, int gen)
{
    // The picture is fetched without the lock, so the main thread can use the tiles meanwhile.
    ThumbImageDataRef record = source->getThumbnail(path);
    if (!record || gen != generation)
        return false;
    std::lock_guard lock(thumbsMutex);
    // Checked again under the lock because stopLoading raises the generation before it locks and
    // clears. Either the tile goes in first and is cleared with the others, or the new number is
    // seen here and no tile is added.
    if (gen != generation)
        return false;
    allThumbs.push_back(std::make_shared<ImgThumbnail>(&viewRect, std::move(record)));
    thumbsChanged = true;
    return true;
}

void ImageLibrary::stopLoading()
{
    ++generation;
    if (loaderThread && loaderThread->joinable())
        finishedThreads.push_back(loaderThread);
    loaderThread.reset();
    {
        std::lock_guard lock(thumbsMutex);
        thumbs.clear();
        allThumbs.clear();
    }
    thumbsChanged = false;
    resetScroll = true;
}

void ImageLibrary::refreshThumbs()
{
    std::lock_guard lock(thumbsMutex);
    thumbs.clear();
    if (searchText.empty() || remoteSearch) {
        thumbs = allThumbs;
    } else {
        // Matches get tiles of their own, and folders are left out. A picture without a cached
        // thumbnail is skipped until a later refresh finds one.
        for (const auto& entry : source->filterEntries(searchText)) {
            if (entry.isFolder)
                continue;
            if (auto record = source->findCachedThumbnail(entry.path))
                thumbs.push_back(std::make_shared<ImgThumbnail>(&viewRect, std::move(record)));
        }
    }
    // A hidden page lays out when it comes to the front: the page rectangle is the window's,
    // shared by every page.
    if (active)
        layoutThumbnails();
    dirty = true;
    // Lowered while the lock is still held: loadEntry raises the flag under the same lock, so a
    // tile added after the copy above is not forgotten.
    thumbsChanged = false;
}

void ImageLibrary::updateHeader()
{
    header->setBackVisible(currentFolder.string() != libraryDir.string());
    header->setLocation(locationCaption.empty() ? currentFolder.filename().string() : locationCaption);
}

std::vector<std::shared_ptr<Thumbnail>> ImageLibrary::getAllThumbs()
{
    std::lock_guard lock(thumbsMutex);
    return allThumbs;
}

} // namespace ks
