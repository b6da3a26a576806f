#pragma once
// The base of the image pages: the tiles of one image source under a header with a back button
// and a search field. Folder tiles are made at once; a loader thread turns the pictures into
// tiles one at a time and hands them over through `allThumbs` under `thumbsMutex`, and the next
// update shows them. A generation counter makes a running loader obsolete: `stopLoading` bumps
// it, and an obsolete loader adds no tile and leaves `loading` alone. Loader threads are never
// joined while the page lives (the main thread never waits for a decode); the destructor joins
// them, each ending at its next check.
//
// Main thread: everything but loadEntry and the source's getThumbnail, which the loaders call.
#include "library/ImageLibraryHeader.h"
#include "library/ImageSource.h"
#include "library/Library.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ks {

class ImageLibrary : public Library {
public:
    ImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList,
                 std::shared_ptr<IImageSource> source, int tabIndex);
    ~ImageLibrary() override;

    // As Library, then the tiles the loaders added since the last frame; also while hidden.
    void update() override;

    // Makes the running loader obsolete and empties the page.
    virtual void stopLoading();
    virtual void setSearchText(const std::string& text) = 0;
    virtual void loadFolder(const std::filesystem::path&) {}

    // Folder tiles at once; a new loader thread for the pictures.
    void loadEntries(const std::vector<ImageSourceEntry>& entries);
    void addFolderThumb(std::filesystem::path path);
    // Loader threads: one picture's tile, added only while `gen` is current. True when added.
    bool loadEntry(const std::filesystem::path& path, int gen);
    // The visible tiles anew: every tile, or the loaded pictures that match the search text.
    void refreshThumbs();
    // Back button shown below the library folder; the location (or caption) as placeholder.
    void updateHeader();
    // Joins the loader and every parked thread; the derived pages' destructors call it before
    // their own members go.
    void joinLoaderThreads();

    std::shared_ptr<ImageLibraryHeader> getHeader() const { return header; }
    const std::filesystem::path& getCurrentFolder() const { return currentFolder; }
    const std::string& getSearchText() const { return searchText; }
    int getGeneration() const { return generation; }
    // A copy taken under the lock.
    std::vector<std::shared_ptr<Thumbnail>> getAllThumbs();

    static constexpr float headerRoom = 35.0f;

protected:
    std::shared_ptr<std::thread> loaderThread;
    std::vector<std::shared_ptr<std::thread>> finishedThreads;
    std::atomic<int> generation{0};
    std::atomic<bool> thumbsChanged{false};
    std::vector<std::shared_ptr<Thumbnail>> allThumbs;
    std::mutex thumbsMutex;
    std::filesystem::path currentFolder;
    std::shared_ptr<IImageSource> source;
    std::string searchText;
    std::shared_ptr<ImageLibraryHeader> header;
    int tabIndex = 0;
    // The source searches itself: every loaded tile is shown whatever the text.
    bool remoteSearch = false;
    // Shown in the header in place of the folder's name.
    std::string locationCaption;
};

} // namespace ks
