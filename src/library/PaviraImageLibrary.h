#pragma once
// The page of the "Online pattern library" tab: the patterns of the online service as picture
// tiles, dragged onto the timeline like local pictures. The first page of the browse list loads
// on a worker thread; the header's search field searches on the service, its sort and type lists
// restart the list; further pages load as the view comes within one and a half view heights of
// the end of the tiles. It shows "Loading..." or "Searching..." while lists come, "No patterns
// found" for an empty one and the connection text when the service cannot be reached.
//
// Threads: the first-page thread (as the loader thread), the loader of each search result, one
// next-page thread at a time and the source's search thread. Each compares its generation with
// the page's before every tile and before clearing `loading`; restarts never wait for them, the
// destructor joins them all. Everything else runs on the main thread.
#include "library/ImageLibrary.h"
#include "library/RemoteImageSource.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ks {

class PaviraImageLibrary : public ImageLibrary {
public:
    // The service named by the settings (patternServiceAddress, -Key, -Domain); starts the first
    // load.
    PaviraImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList);
    ~PaviraImageLibrary() override;

    // The page's own update, the source's, a changed sort or type, then the next page when the
    // view nears the end. Also while another tab is shown.
    void update() override;
    bool isBusy() const override { return loadingMore || loading; }
    void stopLoading() override;
    // The header's search field, on every change.
    void setSearchText(const std::string& text) override;
    // The first page of the browse list, anew.
    void loadFolderAsync();
    // The source's finished searches and restored browse lists.
    void onSearchResults(const std::vector<ImageSourceEntry>& entries);

    const std::shared_ptr<RemoteImageSource>& getSource() const { return remoteSource; }
    // False when the settings name no service: the page then only says how to name one.
    bool isSetUp() const { return setUp; }

    static const std::string notSetUpText;
    bool isLoadingMore() const { return loadingMore; }

    PatternSort sortSelection = PatternSort::Trending;
    PatternType typeSelection = PatternType::All;

private:
    void startNextPage();

    std::shared_ptr<RemoteImageSource> remoteSource;
    std::shared_ptr<std::thread> nextPageThread;
    std::atomic<bool> loadingMore{false};
    // A next page failed: the next one starts only after the view has scrolled.
    std::atomic<bool> nextPageFailed{false};
    float failedScroll = 0.0f;
    // Set by the workers when the page should be drawn anew.
    std::atomic<bool> redrawWanted{false};
    bool shownBusy = false;
    bool setUp = true;
    PatternSort appliedSort = PatternSort::Trending;
    PatternType appliedType = PatternType::All;
};

} // namespace ks
