// The online pattern source against the local HTTP server: the queries it sends, the pages it
// reads and the pictures it caches, its retries and cancels, the debounced search, paging, and a
// key that reaches no log.
#include "library/RemoteImageSource.h"

#include "PatternServer.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PatternServer;

// Each test sets the server's answer, drives a RemoteImageSource against it, and then checks both
// what the source returned and which request lines the server saw. An answer stays in force until
// the next one replaces it, so tests swap it between calls to change what the service says. Lists,
// single fetches and further pages return directly to the caller, while typed searches arrive
// through a callback and need update() to be called repeatedly. The captured log shows retries,
// cancels and failures that the return values do not reveal.
class RemoteImageSourceTest : public ::testing::Test {
protected:
    // The domain passed here is the name shown in the connection error text, in place of the host
    // in the address.
    std::unique_ptr<RemoteImageSource> makeSource(const std::string& key = PatternServer::key)
    {
        return std::make_unique<RemoteImageSource>(service.base(), key, PatternServer::domain);
    }

    static std::vector<std::string> names(const std::vector<ImageSourceEntry>& entries)
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }

    // The log is declared first and therefore destroyed last, so it outlives the server. Sources
    // are locals of the test bodies and are gone before either.
    test::LogCapture log;
    PatternServer service;
};

TEST_F(RemoteImageSourceTest, theQueriesCarryTextSortTypeAndKeyAsTheServiceExpects)
{
    service.answer(PatternServer::page(1, 2, 1, 1));
    auto source = makeSource();
    // With nothing chosen yet, the browse list is asked for with the trending sort and without a
    // type.
    source->listDirectory("pavira");
    const std::string key = PatternServer::key;
    EXPECT_EQ(service.server.lastRequestLine(),
              "GET /api/v1/patterns?page=1&per_page=60&sort=trending&api_key=" + key + " HTTP/1.1");

    // Sort and type are remembered by the source and go into the query of the next filterEntries
    // call.
    source->setSort(0);
    source->setType(2);
    EXPECT_EQ(names(source->filterEntries("red fire")), (std::vector<std::string>{"Pattern 1", "Pattern 2"}));
    EXPECT_EQ(service.server.lastRequestLine(),
              "GET /api/v1/patterns?page=1&per_page=60&q=red+fire&sort=trending&type=dynamic&api_key=" + key +
                  " HTTP/1.1");
    source->filterEntries("Tom's 50% Fire \xC3\xA9");
    EXPECT_NE(service.server.lastRequestLine().find("q=Tom%27s+50%25+Fire+%C3%A9&"), std::string::npos);

    auto keyless = makeSource("");
    keyless->listDirectory("pavira");
    EXPECT_EQ(service.server.lastRequestLine(), "GET /api/v1/patterns?page=1&per_page=60&sort=trending HTTP/1.1");

    // A plain connection to another machine would carry the key in clear: it is left out.
    RemoteImageSource elsewhere("http://patterns.example.org/api/v1", key);
    // An empty query has no sort or type set, so only the page and its size remain, unlike the
    // browse list with its default sort.
    EXPECT_EQ(elsewhere.buildQuery({}), "http://patterns.example.org/api/v1/patterns?page=1&per_page=60");
    RemoteImageSource encrypted("https://patterns.example.org/api/v1", key);
    EXPECT_EQ(encrypted.buildQuery({}), "https://patterns.example.org/api/v1/patterns?page=1&per_page=60&api_key=" + key);
    // No domain was given to this source, so the text names the host taken from its address.
    EXPECT_EQ(encrypted.connectionText(), "Connection to patterns.example.org failed");
}

TEST_F(RemoteImageSourceTest, aRunWithFailuresLeavesTheKeyInNoLogLine)
{
    service.answer("not json at all");
    auto source = makeSource();
    source->listDirectory("pavira");
    service.answer(PatternServer::page(1, 3, 1, 2));
    source->listDirectory("pavira");
    service.answer("", 500);
    std::atomic<bool> stop{false};
    // fetchPage blocks its caller through attempts and waits, so the cancel has to come from
    // another thread, through an atomic flag.
    std::thread canceller([&] {
        // The two lists above take one query each, because a body that is not JSON is not asked
        // for again. The fourth query is thus the second failing attempt of the fetch below.
        test::waitFor([&] { return service.queries() >= 4; });
        stop = true;
    });
    source->fetchPage(source->buildQuery({}), [&] { return stop.load(); });
    canceller.join();

    const std::string text = log.text();
    // These lines must be present first: they prove that the address was logged with its key
    // masked, so the missing key further down is not just the result of an empty log.
    EXPECT_NE(text.find("RemoteImageSource::fetchPage GET "), std::string::npos);
    EXPECT_NE(text.find("api_key=***"), std::string::npos);
    EXPECT_NE(text.find("RemoteImageSource::fetchPage FAILED after "), std::string::npos);
    EXPECT_EQ(text.find(PatternServer::key), std::string::npos);
    // The log files of the data folder, too.
    for (const auto& entry : fs::recursive_directory_iterator(service.data.root())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".log")
            continue;
        std::ifstream in(entry.path());
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(body.find(PatternServer::key), std::string::npos) << entry.path();
    }
}

TEST_F(RemoteImageSourceTest, aReplyWithoutMetaIsTheOnlyPage)
{
    service.answer(R"({"data":[{"id":3,"title":"Solo","thumb_url":"/img/3.png"}]})");
    auto source = makeSource();
    EXPECT_EQ(names(source->listDirectory("pavira")), std::vector<std::string>{"Solo"});
    // The four numbers are current page, last page, page size and total, here the defaults for a
    // reply that has no meta.
    EXPECT_EQ(source->getPageInfo(), (std::array<int, 4>{1, 1, 30, 0}));
    EXPECT_FALSE(source->hasMorePages());
    EXPECT_EQ(source->getLastError(), "");
}

TEST_F(RemoteImageSourceTest, picturesAreCachedUnderTheirTitleInsideTheCacheFolderAndFetchedOnce)
{
    // Two patterns share a title, so only the id in the file name keeps their pictures apart. The
    // title in the middle would lead out of the folder if it were used as it stands.
    service.answer(R"({"data":[)" + PatternServer::pattern(17, "Sunrise") + "," +
                   PatternServer::pattern(18, "../../x") + "," + PatternServer::pattern(19, "Sunrise") + "]}");
    // This covers ids 0 to 19, just enough for the highest id in the reply.
    service.servePictures(20);
    auto source = makeSource();
    const auto entries = source->listDirectory("pavira");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, service.cache() / "Sunrise (17).png");
    EXPECT_EQ(entries[2].path, service.cache() / "Sunrise (19).png");
    for (const auto& e : entries) {
        EXPECT_EQ(e.path.parent_path(), service.cache()) << e.name;
        // The first request for a thumbnail downloads the picture and writes its cache file, and
        // the record is kept in memory for later calls.
        const ThumbImageDataRef record = source->getThumbnail(e.path);
        ASSERT_TRUE(record) << e.name;
        EXPECT_TRUE(fs::exists(e.path)) << e.name;
        EXPECT_EQ(record->image->getWidth(), 40);
    }
    EXPECT_EQ(source->getThumbnail(entries[0].path)->patternId, 17);
    EXPECT_EQ(source->findCachedThumbnail(entries[1].path)->patternId, 18);
    EXPECT_FALSE(fs::exists(service.data.root() / "x (18).png"));
    // Written re-encoded as PNG.
    EXPECT_EQ(fw::loadImage(entries[0].path).getWidth(), 40);
    // The picture was asked for twice by now, in the loop and again for its id, yet the server saw
    // a single request.
    EXPECT_EQ(service.requestsFor("/img/17.png"), 1);

    // A new run finds the file on disk, even one it cannot decode, and asks for nothing.
    { std::ofstream(service.cache() / "Sunrise (19).png", std::ios::trunc) << "damaged"; }
    // A second source starts with no records in memory, so what it returns for the first picture
    // can come only from the file on disk.
    auto next = makeSource();
    next->listDirectory("pavira");
    EXPECT_TRUE(next->getThumbnail(entries[0].path));
    // The damaged file gives no thumbnail, and it is not downloaded again either: the count for
    // picture 19 below stays at 1. An existing file settles the matter, whatever it contains.
    EXPECT_FALSE(next->getThumbnail(entries[2].path));
    EXPECT_EQ(service.requestsFor("/img/17.png"), 1);
    EXPECT_EQ(service.requestsFor("/img/19.png"), 1);
    EXPECT_EQ(log.count("RemoteImageSource::loadImage FAILED: " + entries[2].path.string()), 1);
}

TEST_F(RemoteImageSourceTest, onlyWebAddressesAreFetchedForPictures)
{
    // The picture really exists and can be read, so a source that followed file addresses would
    // succeed here and fail the test.
    const fs::path outside = service.data.root() / "secret.png";
    fw::writeImage(outside, test::smoothPicture(8, 8));
    // Neither address starts with the relative picture path that the server rewrites, so both
    // reach the source exactly as written.
    service.answer(R"({"data":[{"id":1,"title":"Local","thumb_url":"file://)" + outside.string() + R"("},
                              {"id":2,"title":"Other","thumb_url":"ftp://127.0.0.1/2.png"}]})");
    auto source = makeSource();
    for (const auto& e : source->listDirectory("pavira")) {
        // A refused address shows as a missing thumbnail, and nothing may appear at the cache
        // path.
        EXPECT_FALSE(source->getThumbnail(e.path)) << e.name;
        EXPECT_FALSE(fs::exists(e.path)) << e.name;
    }
}

TEST_F(RemoteImageSourceTest, threeFailedAttemptsWaitThreeSecondsAndLeaveTheConnectionText)
{
    service.answer("", 500);
    auto source = makeSource();
    const auto start = Clock::now();
    const ImageSourcePage page = source->fetchPage(source->buildQuery({}));
    // The waits are one second after the first attempt and two after the second, which gives the
    // three seconds. Only the lower bound is checked, so a slow machine does not fail the test.
    EXPECT_GE(Clock::now() - start, 3s);
    EXPECT_TRUE(page.entries.empty());
    EXPECT_EQ(service.queries(), 3);
    EXPECT_EQ(source->getLastError(), "Connection to patterns.test failed");
    // Only an attempt that will be followed by another logs a retry line. The third logs the final
    // failure instead.
    EXPECT_EQ(log.count("RemoteImageSource::fetchPage attempt 1 failed, retrying..."), 1);
    EXPECT_EQ(log.count("RemoteImageSource::fetchPage attempt 2 failed, retrying..."), 1);
    EXPECT_EQ(log.count("RemoteImageSource::fetchPage failed: "), 1);

    service.answer(PatternServer::page(1, 1, 1, 1));
    source->fetchPage(source->buildQuery({}));
    EXPECT_EQ(source->getLastError(), "") << "the next fetch clears it";
}

TEST_F(RemoteImageSourceTest, aCancelEndsAFetchAtItsNextCheckWithoutErrorText)
{
    struct Case {
        const char* what;
        // Sets up the server of one case before the source is created.
        std::function<void(PatternServer&)> arrange;
        int requestsBeforeCancel;
        // Attempts that have failed (and been logged) when the cancel comes.
        int failuresBeforeCancel;
    };
    // The three rows stop the fetch in different places: in the longer wait between attempts,
    // inside a transfer that brings no data, and in the first wait, after a body one byte longer
    // than the source accepts.
    const Case cases[] = {
        // The cancel lands in the 2 s wait after the second attempt.
        {"during the wait", [](PatternServer& s) { s.answer("", 500); }, 2, 2},
        // The server takes the request and never answers.
        {"on a silent socket", [](PatternServer& s) { s.server.setSilent(true); }, 1, 0},
        // A reply over the cap fails like no reply.
        {"after a reply over the cap",
         [](PatternServer& s) { s.answer(std::string(RemoteImageSource::maxReplyBytes + 1, ' ')); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own server, because silence and the request count would otherwise
        // carry over to the next. It also points the cache folder at its own data and puts the
        // fixture's folder back when the case ends.
        PatternServer server;
        c.arrange(server);
        RemoteImageSource source(server.base(), PatternServer::key, PatternServer::domain);
        // The captured log is shared by all cases, so retry lines are counted from this point on.
        const int warningsBefore = log.count("failed, retrying...");
        std::atomic<bool> stop{false};
        Clock::time_point cancelledAt;
        std::thread canceller([&] {
            // Both conditions are needed: the server counts a request before the source has
            // noticed and logged its failure, so the count alone could place the cancel inside the
            // transfer and not in the wait.
            test::waitFor([&] {
                // Connections taken: a silent server never reads the request line.
                return server.server.requests() >= c.requestsBeforeCancel &&
                       log.count("failed, retrying...") - warningsBefore >= c.failuresBeforeCancel;
            });
            // The time is stored before the flag is raised, and the test reads it only after
            // joining the thread, so it needs no lock of its own.
            cancelledAt = Clock::now();
            stop = true;
        });
        source.fetchPage(source.buildQuery({}), [&] { return stop.load(); });
        // Taken before the join, so that the time the other thread needs to finish is not
        // measured.
        const auto returnedAt = Clock::now();
        canceller.join();
        // Sleeping out the two-second wait would exceed this limit. The wait in the last case is
        // shorter, and there the unchanged request count is what shows that the fetch stopped.
        EXPECT_LT(returnedAt - cancelledAt, 1500ms);
        EXPECT_EQ(server.server.requests(), c.requestsBeforeCancel) << "no further attempt";
        // A cancelled fetch is not a failed connection, so it leaves no text for the user.
        EXPECT_EQ(source.getLastError(), "");
    }
}

TEST_F(RemoteImageSourceTest, keystrokesWithinTheDebounceMakeOneSearchForTheWholeText)
{
    service.answer(PatternServer::page(1, 2, 1, 1));
    auto source = makeSource();
    std::vector<std::vector<std::string>> delivered;
    source->callbackSearchResults = [&](const std::vector<ImageSourceEntry>& e) { delivered.push_back(names(e)); };
    source->listDirectory("pavira");
    const int browse = service.queries();

    // False means that no list was delivered by the call itself: the result comes later through
    // the callback.
    EXPECT_FALSE(source->setSearchText("r"));
    // An update between keystrokes must not start a search, because every new text begins the
    // quiet period again.
    source->update();
    EXPECT_FALSE(source->setSearchText("re"));
    source->update();
    EXPECT_FALSE(source->setSearchText("red"));
    // The search is started and its result handed over from update(), so the loop has to keep
    // calling it.
    ASSERT_TRUE(test::waitFor([&] {
        source->update();
        return !delivered.empty();
    }));
    EXPECT_EQ(service.queries(), browse + 1);
    EXPECT_NE(service.server.lastRequestLine().find("&q=red&"), std::string::npos);
    EXPECT_EQ(delivered.size(), 1u);

    // Cleared with sort and type unchanged: the browse list at once, without a request.
    EXPECT_TRUE(source->setSearchText(""));
    // The callback has run inside setSearchText, with no update() in between.
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered.back(), (std::vector<std::string>{"Pattern 1", "Pattern 2"}));
    EXPECT_EQ(service.queries(), browse + 1);
    // After a sort change the owner must load the browse list anew.
    source->setSort(1);
    // The kept browse list was loaded under the old sort and no longer fits, so false is returned
    // and the callback stays silent.
    EXPECT_FALSE(source->setSearchText(""));
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(RemoteImageSourceTest, aSearchOvertakenByANewerTextIsDroppedWithoutACallback)
{
    service.answer(PatternServer::page(1, 1, 1, 1));
    // The delay holds the first reply back long enough for the text to change while its search is
    // still running.
    service.server.setLatency(300ms, 300ms);
    auto source = makeSource();
    std::vector<size_t> delivered;
    source->callbackSearchResults = [&](const std::vector<ImageSourceEntry>& e) { delivered.push_back(e.size()); };
    source->setSearchText("old");
    // Waiting for the query to reach the server makes sure that the old search is really under
    // way. Changing the text earlier would only test the debounce.
    ASSERT_TRUE(test::waitFor([&] {
        source->update();
        return service.queries() == 1;
    }));
    source->setSearchText("new");
    ASSERT_TRUE(test::waitFor([&] {
        source->update();
        return !delivered.empty();
    }));
    // Both replies hold one pattern, so the size could not tell them apart. The single delivery,
    // the last request line and the log line together show that the old search was dropped.
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_NE(service.server.lastRequestLine().find("q=new"), std::string::npos);
    EXPECT_TRUE(log.contains("Search thread for 'old' cancelled"));
}

TEST_F(RemoteImageSourceTest, theNextPageAsksForTheFollowingNumberAndAFailureKeepsTheNumbers)
{
    service.answer(PatternServer::page(1, 2, 1, 3));
    auto source = makeSource();
    source->setSort(2);
    // This search sets the text, sort and page numbers that loadNextPage continues from.
    source->filterEntries("sky");
    ASSERT_TRUE(source->hasMorePages());

    service.answer(PatternServer::page(3, 4, 2, 3));
    // Starting from true shows that a successful load writes false and does not merely leave the
    // flag alone.
    bool failed = true;
    EXPECT_EQ(names(source->loadNextPage(&failed)), (std::vector<std::string>{"Pattern 3", "Pattern 4"}));
    EXPECT_FALSE(failed);
    EXPECT_EQ(service.server.lastRequestLine(),
              "GET /api/v1/patterns?page=2&per_page=60&q=sky&sort=downloads&api_key=" + std::string(PatternServer::key) +
                  " HTTP/1.1");
    EXPECT_EQ(source->getPageInfo()[0], 2);

    // The third page fails: nothing is added and the list still has a page to come.
    service.answer("garbage");
    EXPECT_TRUE(source->loadNextPage(&failed).empty());
    EXPECT_TRUE(failed);
    // These are still the numbers of the second page. The current page moves on only after a good
    // reply, which is why the next call asks for page 3 again.
    EXPECT_EQ(source->getPageInfo(), (std::array<int, 4>{2, 3, 60, 4}));
    EXPECT_TRUE(source->hasMorePages());

    service.answer(PatternServer::page(5, 5, 3, 3));
    EXPECT_EQ(names(source->loadNextPage(&failed)), std::vector<std::string>{"Pattern 5"});
    EXPECT_NE(service.server.lastRequestLine().find("page=3&"), std::string::npos);
    EXPECT_FALSE(source->hasMorePages());
    const int asked = service.queries();
    // Page 3 of 3 is loaded, so the call returns an empty list at once. The failure flag is
    // optional and is left out here.
    EXPECT_TRUE(source->loadNextPage().empty());
    EXPECT_EQ(service.queries(), asked) << "no request past the last page";
}

} // namespace
} // namespace ks
