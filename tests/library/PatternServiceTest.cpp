// What the pattern service client speaks, without a network: the query address of a page, the
// escaping of search texts, the reading of reply pages, the cache file names made from titles and
// the key kept out of logged texts and off plain connections to other machines.
#include "library/PatternService.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Literal inputs go straight into the functions of the pattern namespace, and what comes back is
// compared with literal expectations. Most tests walk a table of cases, so a new rule is usually
// one more row. buildQueryUrl joins this base address with the escaped text, and hideKey is then
// tried on an address built that way. readReply reports through the page and download list handed
// to it by reference, which is why the last tests can look at what was filled in even after it has
// thrown.
const std::string base = "https://patterns.example.org/api/v1";

TEST(PatternService, theQueryAddressNamesPagePerPageTextSortTypeAndKeyInThatOrder)
{
    struct Case {
        PatternQuery query;
        std::string key;
        std::string expected;
    };
    // The query fields stand in the order text, sort, type, page, page size. Sorts 0 to 3 become
    // trending, recent, downloads and rating, and a number outside them, such as 9, falls back to
    // recent. Type 1 is static and 2 is dynamic, while 0 adds no parameter. An empty text, an
    // unset sort or type and an empty key each leave their parameter out altogether instead of
    // sending it blank.
    const Case cases[] = {
        {{"red fire", 0, 2, 1, 60}, "K3y", "/patterns?page=1&per_page=60&q=red+fire&sort=trending&type=dynamic&api_key=K3y"},
        {{"", 1, 0, 1, 60}, "K3y", "/patterns?page=1&per_page=60&sort=recent&api_key=K3y"},
        {{"", 1, 0, 1, 60}, "", "/patterns?page=1&per_page=60&sort=recent"},
        {{"", 3, 1, 4, 60}, "", "/patterns?page=4&per_page=60&sort=rating&type=static"},
        {{"", 2, std::nullopt, 2, 30}, "", "/patterns?page=2&per_page=30&sort=downloads"},
        {{"", 9, std::nullopt, 1, 60}, "", "/patterns?page=1&per_page=60&sort=recent"},
        {{"x", std::nullopt, std::nullopt, 1, 60}, "", "/patterns?page=1&per_page=60&q=x"},
    };
    // The whole address is compared, so a parameter too many or in another place fails as well as
    // a wrong value.
    for (const Case& c : cases)
        EXPECT_EQ(pattern::buildQueryUrl(base, c.key, c.query), base + c.expected);
}

TEST(PatternService, searchTextsAreEscapedByteByByte)
{
    // A space becomes a plus sign, while the percent sign itself must be escaped or it would read
    // as the start of an escape.
    EXPECT_EQ(pattern::escapeQueryText("Tom's 50% Fire"), "Tom%27s+50%25+Fire");
    // One accented letter is two bytes in UTF-8, and each byte gets its own escape with upper-case
    // hex digits.
    EXPECT_EQ(pattern::escapeQueryText("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(pattern::escapeQueryText("a b/\xC3\xA9"), "a+b%2F%C3%A9");
    EXPECT_EQ(pattern::escapeQueryText("-._~AZaz09"), "-._~AZaz09");
    // These characters would split or end the query if sent as they are. A typed plus needs its
    // escape because a bare one already stands for a space.
    EXPECT_EQ(pattern::escapeQueryText("&=?#+"), "%26%3D%3F%23%2B");
}

TEST(PatternService, cacheFileNamesStayPlainNamesInsideTheCacheFolder)
{
    const fs::path cache = "/data/pavira_cache";
    struct Case {
        std::string title;
        std::string name;
    };
    // The id is appended even when the title already ends in the same text, so "Sunrise (17)" gets
    // it twice. Separators, control characters and runs of dots turn into one underscore per
    // character: "../../x" has six of them before the x. The single dot inside "v1.2" stays, and
    // so do bytes above ASCII. The title with a zero byte is built with its length, 9, because a
    // plain literal would end at that byte.
    const Case cases[] = {
        {"Sunrise", "Sunrise (17).png"},
        {"Sunrise (17)", "Sunrise (17) (17).png"},
        {"../../x", "______x (17).png"},
        {"a/b\\c", "a_b_c (17).png"},
        {"..", "__ (17).png"},
        {"Dots...", "Dots___ (17).png"},
        {"v1.2", "v1.2 (17).png"},
        {std::string("tab\tnul\0x", 9), "tab_nul_x (17).png"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9 (17).png"},
    };
    for (const Case& c : cases) {
        const std::string name = pattern::cacheFileName(c.title, 17);
        EXPECT_EQ(name, c.name) << c.title;
        // A separator left in the name would give the joined path another parent, so this catches
        // a name that leads into a subfolder or out of the cache.
        EXPECT_EQ((cache / name).parent_path(), cache) << c.title;
    }
    // A long title is cut on a character boundary.
    std::string longTitle;
    // Two hundred two-byte letters make 400 bytes, well over the 150 allowed for the title.
    for (int i = 0; i < 200; ++i)
        longTitle += "\xC3\xA9";
    const std::string cut = pattern::cacheFileName(longTitle, 5);
    // The limit covers the title part alone. The suffix for id 5 adds 8 bytes, so the full name
    // may reach 158.
    EXPECT_LE(cut.size(), 150u + std::string(" (5).png").size());
    EXPECT_EQ(cut.substr(cut.size() - 8), " (5).png");
    // Every letter here takes two bytes, so an odd count before the suffix would mean that the cut
    // went through one.
    EXPECT_EQ((cut.size() - 8) % 2, 0u) << "no half character";
}

TEST(PatternService, theKeyIsHiddenInLoggedTextsAndTravelsOnlyEncryptedOrToThisMachine)
{
    const std::string key = "abcdefghijklmnopqrstuvwx";
    const std::string url = pattern::buildQueryUrl(base, key, {"", 0, 0, 1, 60});
    EXPECT_EQ(pattern::hideKey(url, key), base + "/patterns?page=1&per_page=60&sort=trending&api_key=***");
    // An empty key would match at every position of the text, so it has to leave the text
    // untouched.
    EXPECT_EQ(pattern::hideKey(url, ""), url);

    struct Case {
        const char* address;
        bool mayTravel;
        const char* host;
    };
    const Case cases[] = {
        {"https://patterns.example.org/api/v1", true, "patterns.example.org"},
        {"HTTPS://Patterns.Example.org:8443/api/v1", true, "patterns.example.org"},
        {"http://patterns.example.org/api/v1", false, "patterns.example.org"},
        {"http://127.0.0.1:8080/api/v1", true, "127.0.0.1"},
        {"http://localhost/api/v1", true, "localhost"},
        {"http://[::1]:99/api/v1", true, "[::1]"},
        {"http://127.0.0.1.example.org/api/v1", false, "127.0.0.1.example.org"},
        {"http://127.1/api/v1", false, "127.1"},
        {"http://127.255.0.9/api/v1", true, "127.255.0.9"},
        {"http://localhost@evil.example.org/api/v1", false, "evil.example.org"},
        {"ftp://127.0.0.1/api/v1", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern::keyMayTravelTo(c.address), c.mayTravel) << c.address;
        EXPECT_EQ(pattern::hostOf(c.address), c.host) << c.address;
    }
}

TEST(PatternService, aReplyGivesItsNumbersAndThePatternsWithAPictureInOrder)
{
    test::LogCapture log;
    const fs::path cache = "/c";
    ImageSourcePage page;
    std::vector<std::pair<std::string, PatternDownload>> downloads;
    // Member names match whatever their case, as META and Thumb_Url show, and numbers are accepted
    // as strings too, as with "2" and "281". An unknown member such as likes is ignored.
    pattern::readReply(R"({"META":{"current_page":"2","last_page":5,"per_page":60,"total":"281"},
        "data":[{"id":17,"title":"Sunrise","thumb_url":"https://x.org/17.png"},
                {"id":18,"title":"Null","thumb_url":null},
                {"id":19,"title":"Empty","thumb_url":""},
                {"id":20,"title":"Missing"},
                {"ID":21,"Title":"Dusk","Thumb_Url":"https://x.org/21.png","likes":4}]})",
                       cache, page, downloads);
    EXPECT_EQ(page.currentPage, 2);
    EXPECT_EQ(page.lastPage, 5);
    EXPECT_EQ(page.perPage, 60);
    EXPECT_EQ(page.total, 281);
    // Three of the five patterns have a null, empty or absent picture address and are left out,
    // while the other two keep their order.
    ASSERT_EQ(page.entries.size(), 2u);
    EXPECT_EQ(page.entries[0].name, "Sunrise");
    EXPECT_EQ(page.entries[0].path, cache / "Sunrise (17).png");
    EXPECT_FALSE(page.entries[0].isFolder);
    EXPECT_EQ(page.entries[1].name, "Dusk");
    ASSERT_EQ(downloads.size(), 2u);
    // Each download is filed under the full cache path as text, the same path its entry has, so an
    // entry's path is enough to find the picture address and id.
    EXPECT_EQ(downloads[1].first, (cache / "Dusk (21).png").string());
    EXPECT_EQ(downloads[1].second.thumbUrl, "https://x.org/21.png");
    EXPECT_EQ(downloads[1].second.id, 21);
    for (const char* skipped : {R"(Pattern 18 ("Null") has no thumb_url, skipping)",
                                R"(Pattern 19 ("Empty") has no thumb_url, skipping)",
                                R"(Pattern 20 ("Missing") has no thumb_url, skipping)"})
        EXPECT_EQ(log.count(skipped), 1) << skipped;
}

TEST(PatternService, aReplyWithoutMetaIsPageOneOfOneAndADamagedOneKeepsWhatWasRead)
{
    ImageSourcePage page;
    std::vector<std::pair<std::string, PatternDownload>> downloads;
    pattern::readReply(R"({"data":[]})", "/c", page, downloads);
    EXPECT_EQ(page.currentPage, 1);
    EXPECT_EQ(page.lastPage, 1);
    // Without meta the page size is 30, not the 60 that queries ask for.
    EXPECT_EQ(page.perPage, 30);
    EXPECT_EQ(page.total, 0);

    ImageSourcePage partial;
    // The second pattern has no id, which ends the reading with an exception after the first one
    // was already stored.
    EXPECT_ANY_THROW(pattern::readReply(
        R"({"meta":{"current_page":1,"last_page":2,"per_page":2,"total":3},"data":[{"id":1,"title":"A","thumb_url":"https://x/1.png"},{"title":"no id"}]})",
        "/c", partial, downloads));
    EXPECT_EQ(partial.lastPage, 2);
    EXPECT_EQ(partial.entries.size(), 1u);

    // The fourth body is valid JSON but has no data list, which counts as damage, unlike the empty
    // list above. In each case the last page stays 1, so a failed reply does not promise further
    // pages.
    for (const char* body : {"", "garbage", "[1,2]", R"({"meta":{"current_page":1}})", "\"text\""}) {
        ImageSourcePage p;
        EXPECT_ANY_THROW(pattern::readReply(body, "/c", p, downloads)) << body;
        EXPECT_EQ(p.lastPage, 1) << body;
    }
}

} // namespace
} // namespace ks
