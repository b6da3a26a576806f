/*
 * Gets pages of pattern descriptions from the service and turns their cache paths into pictures on
 * demand. Requests for pages run through fetch, which retries, parses the reply and records in
 * `downloads` where each path's picture comes from; loadImage and getThumbnail later look the path
 * up there. The shown list lives in `current`, while `base` keeps the browse list that an emptied
 * search returns to. A typed search goes from setSearchText to update, then to searchThreadRun on
 * its own thread and back through update, and `generation` marks work that a newer change has made
 * stale.
 */
#include "library/RemoteImageSource.h"

#include "core/ViewState.h"

#include "fw/Image.h"
#include "fw/Log.h"
#include "fw/Net.h"
#include "fw/SafeFile.h"

#include <thread>
#include <utility>

namespace ks {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr milliseconds queryLimit{15000};
constexpr milliseconds imageLimit{12000};
// The network module's own limit on one transfer.
constexpr milliseconds transferLimit{10000};
constexpr milliseconds searchDelay{200};
// Waits between attempts are slept in slices of this length, so a cancel is noticed after about
// 100 ms instead of after the whole wait.
constexpr milliseconds waitStep{100};
constexpr int attempts = 3;

long long elapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - since).count();
}

} // namespace

RemoteImageSource::RemoteImageSource(const std::string& baseUrl_, const std::string& apiKey_, const std::string& domain_)
    : baseUrl(baseUrl_), secret(apiKey_), domain(domain_.empty() ? pattern::hostOf(baseUrl_) : domain_),
      cacheDir(paviraCacheDir)
{
    // All trailing slashes go, so "api/v1//" becomes "api/v1" before query addresses are built
    // from it.
    while (!baseUrl.empty() && baseUrl.back() == '/')
        baseUrl.pop_back();
    // `apiKey` stays empty when the key may not travel, so buildQuery has nothing to send;
    // `secret` still holds it, because forLog must hide it either way.
    if (!apiKey_.empty() && pattern::keyMayTravelTo(baseUrl))
        apiKey = apiKey_;
    KS_LOG_I("RemoteImageSource created, base=" << forLog(baseUrl) << " cache=" << cacheDir.string());
    if (!apiKey_.empty() && apiKey.empty())
        KS_LOG_W("RemoteImageSource: the API key is left out, " << forLog(baseUrl)
                                                                << " is neither https nor this machine");
    ensureCacheDir();
}

RemoteImageSource::~RemoteImageSource()
{
    // Both signals come before the joins: `cancelled` ends running fetches and the new generation
    // makes a search thread drop its page. The joins are required because the threads use `this`,
    // and destroying a joinable std::thread terminates the program.
    cancelled = true;
    ++generation;
    if (searchThread && searchThread->joinable())
        searchThread->join();
    for (auto& t : finishedThreads)
        if (t->joinable())
            t->join();
}

std::string RemoteImageSource::forLog(const std::string& text) const
{
    return pattern::hideKey(text, secret);
}

void RemoteImageSource::ensureCacheDir() const
{
    // The error_code overloads keep file system errors from throwing out of the constructor. A
    // failure is only logged, and downloadToCache tries to create the folder again before it
    // writes.
    std::error_code ec;
    if (cacheDir.empty() || fs::exists(cacheDir, ec))
        return;
    fs::create_directories(cacheDir, ec);
    if (ec)
        KS_LOG_E("RemoteImageSource: could not create cache dir " << cacheDir.string() << ": " << ec.message());
    else
        KS_LOG_I("RemoteImageSource: created cache dir " << cacheDir.string());
}

std::string RemoteImageSource::connectionText() const
{
    return "Connection to " + domain + " failed";
}

std::string RemoteImageSource::buildQuery(const PatternQuery& query) const
{
    return pattern::buildQueryUrl(baseUrl, apiKey, query);
}

std::string RemoteImageSource::getLastError() const
{
    std::lock_guard lock(mutex);
    return lastError;
}

std::array<int, 4> RemoteImageSource::getPageInfo() const
{
    std::lock_guard lock(mutex);
    return current.pageInfo;
}

bool RemoteImageSource::hasMorePages() const
{
    std::lock_guard lock(mutex);
    // Page 1 of 3 gives true and 3 of 3 false; the initial 1 of 1 also gives false, so nothing is
    // paged before a first list has arrived.
    return current.pageInfo[0] < current.pageInfo[1];
}

void RemoteImageSource::cancel()
{
    // Nothing sets this back to false, so a cancelled source is finished: later fetches return an
    // empty page before they reach the network.
    cancelled = true;
    ++generation;
}

std::optional<std::string> RemoteImageSource::loadUrlWithTimeout(const std::string& url, milliseconds limit,
                                                                 const std::function<bool()>& cancelTest,
                                                                 size_t maxBytes) const
{
    // The deadline is fixed before the transfer starts, so `limit` counts from this call and
    // covers everything the transfer does.
    const auto deadline = Clock::now() + limit;
    fw::net::GetOptions options;
    // The smaller limit wins: a page request with 15000 ms and a picture with 12000 ms both get a
    // transfer time-out of 10000 ms.
    options.timeout = std::min(transferLimit, limit);
    options.maxBytes = maxBytes;
    // Deadline and caller's cancel share one test. It captures locals by reference, so it is valid
    // only until this function returns.
    options.stopRequested = [&] { return Clock::now() >= deadline || (cancelTest && cancelTest()); };
    fw::net::GetResult result = fw::net::get(url, options);
    if (!result.ok)
        return std::nullopt;
    return std::move(result.body);
}

ImageSourcePage RemoteImageSource::fetchPage(const std::string& url) const
{
    return fetchPage(url, {});
}

ImageSourcePage RemoteImageSource::fetchPage(const std::string& url, const std::function<bool()>& callerTest) const
{
    bool failed = false;
    return fetch(url, callerTest, failed);
}

ImageSourcePage RemoteImageSource::fetch(const std::string& url, const std::function<bool()>& callerTest,
                                         bool& failed) const
{
    ImageSourcePage page;
    // Failure is assumed from the start, so each early return below reports it without further
    // code; only a reply that was read to its end clears the flag.
    failed = true;
    const auto start = Clock::now();
    {
        // The old error is cleared before the first cancel test, which is why a cancelled fetch
        // leaves no error text behind.
        std::lock_guard lock(mutex);
        lastError.clear();
    }
    // The source's own cancel and the caller's test are joined here; an empty `callerTest` is
    // allowed and counts as not cancelled.
    const auto cancelTest = [this, &callerTest] { return cancelled.load() || (callerTest && callerTest()); };
    if (cancelTest())
        return page;
    // Takes `mutex` itself, so it must be called without the lock held: std::mutex is not
    // recursive.
    auto fail = [this] {
        std::lock_guard lock(mutex);
        lastError = connectionText();
    };
    // An unusable address can't get better by repeating, so it fails here before the attempts and
    // their waits.
    if (!fw::net::isWebAddress(url)) {
        KS_LOG_W("RemoteImageSource::fetchPage skipped, no usable service address: " << forLog(url));
        fail();
        return page;
    }
    KS_LOG_I("RemoteImageSource::fetchPage GET " << forLog(url));
    std::optional<std::string> body;
    for (int attempt = 1; attempt <= attempts && !body; ++attempt) {
        body = loadUrlWithTimeout(url, queryLimit, cancelTest, maxReplyBytes);
        if (body)
            break;
        // Asked before the failure is recorded, because a cancelled transfer also comes back
        // without a body and must not be shown as a lost connection.
        if (cancelTest())
            return page;
        if (attempt == attempts)
            break;
        KS_LOG_W("RemoteImageSource::fetchPage attempt " << attempt << " failed, retrying...");
        // The wait grows with the attempt: ten slices of 100 ms after the first, twenty after the
        // second. The last attempt leaves the loop above and doesn't wait.
        for (milliseconds waited{0}; waited < milliseconds(1000 * attempt); waited += waitStep) {
            if (cancelTest())
                return page;
            std::this_thread::sleep_for(waitStep);
        }
    }
    if (!body) {
        KS_LOG_E("RemoteImageSource::fetchPage failed: " << forLog(url));
        fail();
        return page;
    }
    std::vector<std::pair<std::string, PatternDownload>> found;
    try {
        // A throw from here skips the next line, so an unreadable reply counts as failed. It is
        // not requested again, since the attempts cover only the transfer.
        pattern::readReply(*body, cacheDir, page, found);
        failed = false;
        KS_LOG_I("RemoteImageSource::fetchPage done: " << page.entries.size() << " entries" << " (page "
                                                       << page.currentPage << "/" << page.lastPage << ", total "
                                                       << page.total << ")" << " [" << elapsedMs(start) << " ms]");
    } catch (const std::exception& e) {
        KS_LOG_E("RemoteImageSource::fetchPage FAILED after " << elapsedMs(start) << " ms: " << forLog(e.what()));
        fail();
    }
    std::lock_guard lock(mutex);
    // Entries add up over pages and searches, so pictures of earlier lists can still be loaded; a
    // path that comes again takes the newer download.
    for (auto& [path, download] : found)
        downloads[path] = std::move(download);
    return page;
}

PatternQuery RemoteImageSource::currentQuery(const std::string& text) const
{
    PatternQuery q;
    q.text = text;
    q.sort = sortSelection.load();
    q.type = typeSelection.load();
    return q;
}

ImageSourcePage RemoteImageSource::runQuery(const PatternQuery& query)
{
    // The request runs without the lock. List, query and numbers are then replaced under one lock,
    // so loadNextPage continues the same query that produced the list.
    ImageSourcePage page = fetchPage(buildQuery(query));
    std::lock_guard lock(mutex);
    current.entries = page.entries;
    current.query = query;
    current.pageInfo = {page.currentPage, page.lastPage, page.perPage, page.total};
    return page;
}

std::vector<ImageSourceEntry> RemoteImageSource::listDirectory(const fs::path& path)
{
    KS_LOG_I("RemoteImageSource::listDirectory called with: " << path.string());
    const ImageSourcePage page = runQuery(currentQuery({}));
    KS_LOG_I("RemoteImageSource::listDirectory got " << page.entries.size() << " entries (total: " << page.total << ")");
    std::lock_guard lock(mutex);
    // The saved copy includes the sort and type of its query, which setSearchText later compares
    // with the current selection.
    base = current;
    searchActive = false;
    return current.entries;
}

std::vector<ImageSourceEntry> RemoteImageSource::filterEntries(const std::string& text)
{
    KS_LOG_I("RemoteImageSource::filterEntries called with: '" << text << "'");
    if (text.empty()) {
        std::lock_guard lock(mutex);
        current = base;
        searchActive = false;
        KS_LOG_I("RemoteImageSource::filterEntries restored base state (" << current.entries.size() << " entries, page "
                                                                          << current.pageInfo[0] << "/"
                                                                          << current.pageInfo[1] << ")");
        return current.entries;
    }
    // Only `current` is replaced by a search; `base` stays as it was, so that an empty text can
    // restore it.
    const ImageSourcePage page = runQuery(currentQuery(text));
    KS_LOG_I("RemoteImageSource::filterEntries got " << page.entries.size() << " entries");
    std::lock_guard lock(mutex);
    searchActive = true;
    return current.entries;
}

std::vector<ImageSourceEntry> RemoteImageSource::loadNextPage(bool* failed)
{
    if (failed)
        *failed = false;
    PatternQuery next;
    {
        std::lock_guard lock(mutex);
        // No further page is not a failure: the result is empty and `*failed` stays false, which
        // lets the caller tell the two apart.
        if (current.pageInfo[0] >= current.pageInfo[1])
            return {};
        // The stored query is reused instead of the present selection, so all pages of a list
        // share one text, sort and type. With page 2 of 5 loaded, page 3 is requested.
        next = current.query;
        next.page = current.pageInfo[0] + 1;
    }
    KS_LOG_I("RemoteImageSource::loadNextPage fetching page " << next.page);
    bool fetchFailed = false;
    // Calls fetch directly because fetchPage drops the failure flag, and an empty page alone would
    // not show whether the request failed.
    ImageSourcePage page = fetch(buildQuery(next), {}, fetchFailed);
    // A failed fetch keeps the numbers the list had, so a later scroll asks for the same page.
    if (fetchFailed) {
        if (failed)
            *failed = true;
        return {};
    }
    std::lock_guard lock(mutex);
    current.query = next;
    current.pageInfo = {page.currentPage, page.lastPage, page.perPage, page.total};
    current.entries.insert(current.entries.end(), page.entries.begin(), page.entries.end());
    // While browsing, the saved list grows too, so leaving a later search brings back all pages
    // loaded so far. During a search it must not change.
    if (!searchActive)
        base = current;
    return page.entries;
}

bool RemoteImageSource::setSearchText(const std::string& text)
{
    std::vector<ImageSourceEntry> restored;
    {
        std::lock_guard lock(mutex);
        // Raised for an empty text as well: a search still running then sees a different number,
        // stops its fetch and doesn't overwrite the restored list.
        ++generation;
        if (!text.empty()) {
            pendingSearchText = text;
            searchPending = true;
            // Each change restarts the delay. With changes at 0, 150 and 300 ms, the search may
            // start from 500 ms on, at the next update.
            searchRequestTime = Clock::now();
            return false;
        }
        searchPending = false;
        searchActive = false;
        // A sort or type changed during the search makes the saved list outdated. The optionals
        // are tested before they are read, since a query need not carry either.
        const bool fits = base.query.sort && base.query.type && *base.query.sort == sortSelection &&
                          *base.query.type == typeSelection && !base.entries.empty();
        if (!fits)
            return false;
        current = base;
        restored = base.entries;
    }
    // Called with a copy and after the lock is released, so the callback may call methods such as
    // getPageInfo without a deadlock.
    if (callbackSearchResults)
        callbackSearchResults(restored);
    return true;
}

void RemoteImageSource::update()
{
    // exchange takes the flag and clears it in one step, so one finished search is handed over
    // once.
    if (resultsReady.exchange(false)) {
        // The thread raises the flag as its last action, so this join waits only for it to exit,
        // not for the network.
        if (searchThread && searchThread->joinable())
            searchThread->join();
        std::vector<ImageSourceEntry> results;
        bool fresh = false;
        {
            std::lock_guard lock(mutex);
            // The text may have changed after the thread stored its results. If they carry
            // generation 4 and the counter is at 5, they are dropped and the callback isn't
            // called.
            if (resultsGeneration == generation) {
                results = std::move(pendingResults);
                fresh = true;
            }
            pendingResults.clear();
        }
        if (fresh && callbackSearchResults)
            callbackSearchResults(results);
    }
    std::string text;
    int gen = 0;
    {
        std::lock_guard lock(mutex);
        if (!searchPending || Clock::now() - searchRequestTime < searchDelay)
            return;
        text = pendingSearchText;
        // Read under the same lock as the text, so the number belongs to exactly this text.
        gen = generation;
        searchPending = false;
    }
    // An older thread may still be on its way out of a fetch. Joining it here would block the
    // frame, so it is set aside and joined in the destructor.
    if (searchThread && searchThread->joinable())
        finishedThreads.push_back(searchThread);
    searchThread = std::make_shared<std::thread>(&RemoteImageSource::searchThreadRun, this, text, gen,
                                                 sortSelection.load(), typeSelection.load());
}

void RemoteImageSource::searchThreadRun(std::string text, int gen, int sort, int type)
{
    PatternQuery query;
    query.text = text;
    query.sort = sort;
    query.type = type;
    // Any newer generation ends the fetch, including its waits between attempts, so an outdated
    // search doesn't run to its end.
    const ImageSourcePage page = fetchPage(buildQuery(query), [this, gen] { return generation != gen; });
    if (generation != gen) {
        KS_LOG_I("Search thread for '" << text << "' cancelled (gen " << gen << " != " << generation << ")");
        return;
    }
    KS_LOG_I("Search thread got " << page.entries.size() << " entries for '" << text << "'");
    std::lock_guard lock(mutex);
    // Tested again under the lock, because the text can change after the first test. setSearchText
    // raises the number under the same lock, so it can't slip in between this test and the writes
    // below.
    if (generation != gen) {
        KS_LOG_I("Search thread for '" << text << "' discarded (gen " << gen << " != " << generation << ")");
        return;
    }
    current.entries = page.entries;
    current.query = query;
    current.pageInfo = {page.currentPage, page.lastPage, page.perPage, page.total};
    searchActive = true;
    pendingResults = page.entries;
    resultsGeneration = gen;
    // Set after the results and their generation, since update starts reading them as soon as it
    // sees the flag.
    resultsReady = true;
}

void RemoteImageSource::downloadToCache(const std::string& url, const fs::path& path) const
{
    std::error_code ec;
    if (fs::exists(path, ec))
        return;
    // Only cancelling the source stops a picture download; a new search text doesn't.
    const auto data = loadUrlWithTimeout(url, imageLimit, [this] { return cancelled.load(); }, maxImageBytes);
    if (!data)
        return;
    try {
        // Decoding before writing keeps data that is no picture out of the cache, and encoding
        // again makes the file a PNG whatever format was received.
        const Surface image = fw::loadImage(data->data(), data->size(), maxImagePixels);
        const std::string png = fw::encodeImage(image, "png");
        fs::create_directories(path.parent_path(), ec);
        // Under a name of its own, then renamed: two loaders fetching one picture leave one
        // whole file.
        if (!fw::writeFileSafely(path, png))
            throw std::runtime_error("could not write " + path.string());
    } catch (const std::exception& e) {
        KS_LOG_E("RemoteImageSource: download failed \u2014 " << e.what());
    }
}

SurfaceRef RemoteImageSource::loadImage(const fs::path& path) const
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        std::optional<PatternDownload> download;
        {
            std::lock_guard lock(mutex);
            // The record is copied out so that the download below runs without the lock.
            if (auto it = downloads.find(path.string()); it != downloads.end())
                download = it->second;
        }
        if (download)
            downloadToCache(download->thumbUrl, path);
    }
    // downloadToCache reports nothing, so the file's presence is the test of success. A path that
    // is neither cached nor known from a fetch ends here with null.
    if (!fs::exists(path, ec))
        return nullptr;
    try {
        auto surface = std::make_shared<Surface>(fw::loadImage(path, maxImagePixels));
        // The cache file is written without premultiplying, so pictures with alpha get it at each
        // load.
        if (surface->hasAlpha())
            fw::premultiply(*surface);
        return surface;
    } catch (const std::exception& e) {
        KS_LOG_E("RemoteImageSource::loadImage FAILED: " << path.string() << " \u2014 " << e.what());
    }
    return nullptr;
}

ThumbImageDataRef RemoteImageSource::getThumbnail(const fs::path& path)
{
    const std::string key = path.string();
    {
        std::lock_guard lock(mutex);
        if (auto it = thumbnails.find(key); it != thumbnails.end())
            return it->second;
    }
    // Loaded without the lock, so two threads can load the same picture at once. A failure isn't
    // remembered, and the next call tries again.
    SurfaceRef image = loadImage(path);
    if (!image)
        return nullptr;
    auto record = std::make_shared<ThumbImageData>(key, std::move(image));
    std::lock_guard lock(mutex);
    if (auto it = downloads.find(key); it != downloads.end())
        record->patternId = it->second.id;
    // emplace keeps a record that is already there, so when two threads raced, both return the
    // first one and the second is released.
    return thumbnails.emplace(key, std::move(record)).first->second;
}

ThumbImageDataRef RemoteImageSource::findCachedThumbnail(const fs::path& path)
{
    std::lock_guard lock(mutex);
    auto it = thumbnails.find(path.string());
    return it == thumbnails.end() ? nullptr : it->second;
}

void RemoteImageSource::clearThumbnailCache()
{
    // Declared before the lock and so destroyed after it: the old thumbnails are released once
    // `mutex` is free, and other threads don't wait for that.
    std::map<std::string, ThumbImageDataRef> old;
    std::lock_guard lock(mutex);
    old.swap(thumbnails);
}

} // namespace ks
