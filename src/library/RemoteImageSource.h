#pragma once
// The image source of the online pattern page: pages of pattern descriptions from the pattern
// service, each pattern an entry whose path is a PNG in the cache folder, downloaded the first
// time its picture is loaded. Besides the source operations it pages (first page, next page),
// searches on the service 200 ms after the last change of the search text, and sorts and filters
// by type as the page's header says.
//
// Threads: the main thread calls update, setSearchText, setSort, setType, hasMorePages and
// cancel; the page's workers call listDirectory, filterEntries, loadNextPage, getThumbnail and
// loadImage; the source's own search thread fetches. Every fetch runs on the thread that asks,
// through the network module, and ends at its cancel test (checked several times a second), so no
// thread of the source outlives it. `mutex` guards the lists and numbers and is never held over
// the network, a file or a decode. The API key is never logged and travels only over https or to
// a loopback address.
#include "library/ImageSource.h"
#include "library/PatternService.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ks {

class RemoteImageSource : public IImageSource {
public:
    // Caps on what comes from outside.
    static constexpr size_t maxReplyBytes = 8 * 1024 * 1024;
    static constexpr size_t maxImageBytes = 16 * 1024 * 1024;
    static constexpr size_t maxImagePixels = 4096 * 4096;

    // `baseUrl` ends in "/api/v1"; `domain` names the service in the connection text (empty: the
    // host of the address). The cache folder is `paviraCacheDir`, made when missing.
    RemoteImageSource(const std::string& baseUrl, const std::string& apiKey, const std::string& domain = {});
    ~RemoteImageSource() override;

    // The first page of the browse list; `path` is only logged.
    std::vector<ImageSourceEntry> listDirectory(const std::filesystem::path& path) override;
    // The first page of a search; an empty text restores the saved browse list without a request.
    std::vector<ImageSourceEntry> filterEntries(const std::string& text) override;
    ThumbImageDataRef getThumbnail(const std::filesystem::path& path) override;
    ThumbImageDataRef findCachedThumbnail(const std::filesystem::path& path) override;
    void clearThumbnailCache() override;
    // Every fetch and download returns at its next test; the source stays silent afterwards.
    void cancel() override;
    // The cache file, downloaded first when it is missing and its pattern is known.
    SurfaceRef loadImage(const std::filesystem::path& path) const override;

    virtual ImageSourcePage fetchPage(const std::string& url) const;
    // Three attempts with waits of 1 s and 2 s; an empty page with the connection text as last
    // error when all fail, and without error text when `cancelTest` turns true.
    virtual ImageSourcePage fetchPage(const std::string& url, const std::function<bool()>& cancelTest) const;

    // The page after the current one, appended to the current list; only the new entries. A
    // failed fetch leaves the list and its page numbers as they were and sets `*failed`.
    std::vector<ImageSourceEntry> loadNextPage(bool* failed = nullptr);
    bool hasMorePages() const;
    void setSort(int sort) { sortSelection = sort; }
    void setType(int type) { typeSelection = type; }
    // Main thread. A text: the search waits 200 ms for the next change (false). Empty: the saved
    // browse list comes back at once through callbackSearchResults (true) when it fits the
    // current sort and type and holds anything; else false.
    bool setSearchText(const std::string& text);
    std::string getLastError() const;
    // Main thread, every frame: hands over finished search results and starts the waiting search.
    void update();

    // "Connection to <domain> failed".
    std::string connectionText() const;
    const std::string& getDomain() const { return domain; }
    const std::filesystem::path& getCacheDir() const { return cacheDir; }
    std::string buildQuery(const PatternQuery& query) const;
    // The current page numbers: current, last, per page, total.
    std::array<int, 4> getPageInfo() const;

    // Main thread: receives finished searches and restored browse lists.
    std::function<void(const std::vector<ImageSourceEntry>&)> callbackSearchResults;

private:
    struct State {
        PatternQuery query;
        std::array<int, 4> pageInfo{1, 1, 30, 0};
        std::vector<ImageSourceEntry> entries;
    };

    void ensureCacheDir() const;
    ImageSourcePage runQuery(const PatternQuery& query);
    // fetchPage, telling whether it failed (a cancelled fetch counts as failed).
    ImageSourcePage fetch(const std::string& url, const std::function<bool()>& cancelTest, bool& failed) const;
    PatternQuery currentQuery(const std::string& text) const;
    // The body, or nothing after a failure, a time-out past `limit` or a true cancel test.
    std::optional<std::string> loadUrlWithTimeout(const std::string& url, std::chrono::milliseconds limit,
                                                  const std::function<bool()>& cancelTest, size_t maxBytes) const;
    void downloadToCache(const std::string& url, const std::filesystem::path& path) const;
    void searchThreadRun(std::string text, int gen, int sort, int type);
    std::string forLog(const std::string& text) const;

    std::string baseUrl;
    // What goes out; empty when the key may not travel to the service's address.
    std::string apiKey;
    // What is hidden in every logged text.
    std::string secret;
    std::string domain;
    std::filesystem::path cacheDir;
    mutable std::mutex mutex;
    State current;
    State base;
    mutable std::map<std::string, PatternDownload> downloads;
    std::map<std::string, ThumbImageDataRef> thumbnails;
    bool searchActive = false;
    std::atomic<int> sortSelection{0};
    std::atomic<int> typeSelection{0};
    mutable std::string lastError;
    std::atomic<bool> cancelled{false};
    std::string pendingSearchText;
    bool searchPending = false;
    std::chrono::steady_clock::time_point searchRequestTime;
    std::shared_ptr<std::thread> searchThread;
    std::vector<std::shared_ptr<std::thread>> finishedThreads;
    std::vector<ImageSourceEntry> pendingResults;
    std::atomic<bool> resultsReady{false};
    std::atomic<int> generation{0};
    int resultsGeneration = 0;
};

} // namespace ks
