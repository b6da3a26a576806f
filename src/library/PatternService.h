#pragma once
// What the online pattern service speaks, without any network: the query address of one page,
// the reading of a reply page, the cache file name of a pattern and the hiding of the API key in
// texts that are logged. No state; any thread.
#include "library/ImageSource.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ks {

// The header's sort and type lists; the values are what the settings of a page hold.
enum class PatternSort : int { Trending = 0, Recent = 1, Downloads = 2, Rating = 3 };
enum class PatternType : int { All = 0, Static = 1, Dynamic = 2 };

struct PatternQuery {
    // Empty for the browse list.
    std::string text;
    std::optional<int> sort;
    std::optional<int> type;
    int page = 1;
    int perPage = 60;
};

// One reply page; the numbers keep these defaults when the reply has no "meta".
struct ImageSourcePage {
    std::vector<ImageSourceEntry> entries;
    int currentPage = 1;
    int lastPage = 1;
    int perPage = 30;
    int total = 0;
};

// Where a pattern's picture is fetched from.
struct PatternDownload {
    std::string thumbUrl;
    int id = 0;
};

namespace pattern {

// UTF-8 bytes one by one: ASCII letters, digits and "-._~" stay, a space becomes "+", every
// other byte "%XX" (upper-case hexadecimal).
std::string escapeQueryText(const std::string& text);
// 0 "trending", 1 "recent", 2 "downloads", 3 "rating"; any other value "recent".
std::string sortWord(int sort);
// base + "/patterns?page=..&per_page=.." then q, sort, type (not for 0) and api_key (not when
// the key is empty), in that order.
std::string buildQueryUrl(const std::string& baseUrl, const std::string& apiKey, const PatternQuery& query);

// Every occurrence of the key replaced by "***": the texts logged never hold it.
std::string hideKey(const std::string& text, const std::string& apiKey);
// The host of an http or https address ("patterns.example.org"), lower-cased; empty otherwise.
std::string hostOf(const std::string& url);
// The key may only travel encrypted, or to this machine: an https address, or http to a loopback
// host ("localhost", 127.x.x.x, [::1]).
bool keyMayTravelTo(const std::string& baseUrl);

// title + " (" + id + ").png", made a plain file name: separators, control characters and dots
// next to dots become "_", and the title is cut to at most 150 bytes on a character boundary.
// "Sunrise (17).png" stays as it is.
std::string cacheFileName(const std::string& title, int id);

// Reads a reply body into `page` and `downloads` (pairs of cache path text and download), as
// far as it gets: "meta", when present, needs all four numbers; every "data" element needs "id"
// and "title"; one without a usable "thumb_url" is skipped with a warning. Throws on a body that
// is not a JSON object or lacks a required member; what was read before stays.
void readReply(const std::string& body, const std::filesystem::path& cacheDir, ImageSourcePage& page,
               std::vector<std::pair<std::string, PatternDownload>>& downloads);

} // namespace pattern
} // namespace ks
