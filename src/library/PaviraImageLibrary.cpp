/*
 * Shows the service's patterns as tiles, either the browse list or the results of a search, and
 * adds pages as the view nears the end. Workers fetch lists and load tiles, then report through
 * atomic flags that update() reads on the next pass. A worker takes a copy of `generation` at its
 * start and gives up once the two differ, so a restart calls stopLoading first and copies the
 * number afterwards. Search results come back through the source's callback into onSearchResults.
 * Without a service address the page only shows its setup text.
 */
#include "library/PaviraImageLibrary.h"

#include "core/Callbacks.h"
#include "core/SettingsValues.h"

#include "fw/Log.h"

#include <utility>

namespace ks {

namespace {

const std::string noPatternsText = "No patterns found";

} // namespace

const std::string PaviraImageLibrary::notSetUpText =
    "The online pattern library is not set up. To use it, set \"patternServiceAddress\" (the "
    "service's address, ending in /api/v1), \"patternServiceKey\" and \"patternServiceDomain\" in "
    "setting.json while the application is closed.";

PaviraImageLibrary::PaviraImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList_)
    : ImageLibrary(bounds, visibleRect, std::move(trackList_),
                   std::make_shared<RemoteImageSource>(patternServiceAddress, patternServiceKey, patternServiceDomain),
                   2)
{
    remoteSource = std::static_pointer_cast<RemoteImageSource>(source);
    remoteSearch = true;
    locationCaption = remoteSource->getDomain();
    header->createPatternControls(&sortSelection, &typeSelection);
    header->setPatternControlsVisible(true);
    header->setBackVisible(false);
    remoteSource->callbackSearchResults = [this](const std::vector<ImageSourceEntry>& entries) {
        onSearchResults(entries);
    };
    if (patternServiceAddress.empty()) {
        // Nothing to ask: the page says how to set the service up, and its header takes no input.
        setUp = false;
        locationCaption = "Online patterns: not set up";
        header->setLocation(locationCaption);
        header->setPatternControlsVisible(false);
        header->setEnabled(false);
        setEmptyText(notSetUpText);
        onLibraryPageSelected.call(tabIndex);
        return;
    }
    loadFolderAsync();
    header->setLocation(locationCaption);
    onLibraryPageSelected.call(tabIndex);
}

PaviraImageLibrary::~PaviraImageLibrary()
{
    // The workers use this object, so they have to end before its members go. The new generation
    // makes them stop before their next tile, and the next-page thread joins the finished ones so
    // that joinLoaderThreads waits for it too.
    ++generation;
    remoteSource->cancel();
    if (nextPageThread && nextPageThread->joinable())
        finishedThreads.push_back(nextPageThread);
    nextPageThread.reset();
    joinLoaderThreads();
}

void PaviraImageLibrary::stopLoading()
{
    loadingMore = false;
    nextPageFailed = false;
    ImageLibrary::stopLoading();
}

void PaviraImageLibrary::loadFolderAsync()
{
    stopLoading();
    loading = true;
    setEmptyText("Loading...");
    dirty = true;
    const int gen = generation;
    loaderThread = std::make_shared<std::thread>([this, gen] {
        const auto entries = remoteSource->listDirectory("pavira");
        if (generation != gen)
            return;
        int loaded = 0;
        for (const auto& entry : entries) {
            if (generation != gen)
                break;
            if (!entry.isFolder && loadEntry(entry.path, gen))
                ++loaded;
        }
        if (generation == gen) {
            loading = false;
            // The source's error is shown only when no tile was loaded; with neither tiles nor an
            // error the list counts as empty.
            if (loaded == 0) {
                const std::string error = remoteSource->getLastError();
                setEmptyText(error.empty() ? noPatternsText : error);
            }
            redrawWanted = true;
        }
        KS_LOG_I("Async load finished. " << loaded << " images loaded.");
    });
}

void PaviraImageLibrary::update()
{
    ImageLibrary::update();
    if (!setUp)
        return;
    remoteSource->update();
    if (sortSelection != appliedSort || typeSelection != appliedType) {
        appliedSort = sortSelection;
        appliedType = typeSelection;
        remoteSource->setSort(static_cast<int>(appliedSort));
        remoteSource->setType(static_cast<int>(appliedType));
        // With a search text the search is sent again under the new order, and `loading` stays set
        // without a loader thread until its results arrive; otherwise the browse list restarts.
        if (!searchText.empty()) {
            remoteSource->setSearchText(searchText);
            stopLoading();
            loading = true;
            setEmptyText("Searching...");
            refreshThumbs();
            dirty = true;
        } else {
            loadFolderAsync();
        }
    }
    // The page grows by the busy room and loses "Loading..." when a load ends.
    const bool busy = isBusy();
    // A worker may finish between the reading of `busy` and this exchange. Then shownBusy keeps
    // the old value, and the next update sees the difference and lays the page out again.
    if (redrawWanted.exchange(false) || busy != shownBusy) {
        shownBusy = busy;
        if (active)
            layoutThumbnails();
        dirty = true;
    }
    const float viewHeight = viewRect.getHeight();
    // With a view 400 high and a page of 2000, this holds from scroll 1000 on. A page without
    // height never counts as near its end.
    const bool nearEnd = size.y > 0.0f && scroll.y + viewHeight >= size.y - 1.5f * viewHeight;
    if (nearEnd && nextPageFailed && scroll.y != failedScroll)
        nextPageFailed = false;
    if (active && !loadingMore && !loading && !nextPageFailed && nearEnd && remoteSource->hasMorePages())
        startNextPage();
}

void PaviraImageLibrary::startNextPage()
{
    loadingMore = true;
    // The position at the start of the request; after a failure, update() tries again only when
    // the scroll differs from it, instead of asking on every pass.
    failedScroll = scroll.y;
    // Destroying a joinable std::thread ends the program, so the old one is handed over for a
    // later join before its pointer is replaced.
    if (nextPageThread && nextPageThread->joinable())
        finishedThreads.push_back(nextPageThread);
    const int gen = generation;
    nextPageThread = std::make_shared<std::thread>([this, gen] {
        bool failed = false;
        const auto entries = remoteSource->loadNextPage(&failed);
        if (!entries.empty() && generation == gen) {
            int loaded = 0;
            for (const auto& entry : entries) {
                if (generation != gen)
                    break;
                if (!entry.isFolder && loadEntry(entry.path, gen))
                    ++loaded;
            }
            KS_LOG_I("Progressive load: " << loaded << " new images loaded.");
        }
        // A thread of an older generation leaves the flags to the newer one.
        if (generation == gen) {
            // Set before loadingMore is cleared, or update() could see an idle page without the
            // failure and start another request at once.
            nextPageFailed = failed;
            loadingMore = false;
            redrawWanted = true;
        }
    });
}

void PaviraImageLibrary::setSearchText(const std::string& text)
{
    if (!setUp)
        return;
    const bool hadText = !searchText.empty();
    searchText = text;
    const bool restored = remoteSource->setSearchText(text);
    if (!text.empty()) {
        stopLoading();
        loading = true;
        setEmptyText("Searching...");
        refreshThumbs();
        dirty = true;
    } else if (hadText && !restored) {
        loadFolderAsync();
    }
    resetScroll = true;
}

void PaviraImageLibrary::onSearchResults(const std::vector<ImageSourceEntry>& entries)
{
    KS_LOG_I("onSearchResults: filter=\"" << searchText << "\" got " << entries.size()
                                          << " entries, gen before clear=" << generation);
    stopLoading();
    loading = true;
    loadEntries(entries);
    // Set whatever the number of entries, unlike in loadFolderAsync, which waits for its count of
    // loaded tiles.
    const std::string error = remoteSource->getLastError();
    setEmptyText(error.empty() ? noPatternsText : error);
    refreshThumbs();
    if (active)
        resize();
    dirty = true;
}

} // namespace ks
