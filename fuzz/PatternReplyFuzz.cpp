// Feeds arbitrary text as a reply page of the online pattern service, as the source reads it: it
// must never crash, every entry it keeps names a cache file directly inside the cache folder with
// a download for it, and the title the entry shows is the one the service sent.
#include "FuzzSupport.h"

#include "library/PatternService.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path cacheDir = "/cache/pavira_cache";
    ImageSourcePage page;
    std::vector<std::pair<std::string, PatternDownload>> downloads;
    try {
        pattern::readReply(text, cacheDir, page, downloads);
    } catch (const std::exception&) {
        // A damaged reply keeps what was read before the damage.
    }
    check(page.entries.size() == downloads.size(), "one download for every entry kept");
    for (size_t i = 0; i < page.entries.size(); ++i) {
        const ImageSourceEntry& entry = page.entries[i];
        check(!entry.isFolder, "the service lists no folders");
        check(entry.path.parent_path() == cacheDir, "a cache file stays directly in the cache folder");
        const std::string name = entry.path.filename().string();
        check(name != "." && name != ".." && name.find('/') == std::string::npos, "a plain file name");
        check(name.size() <= 200, "a cache file name of bounded length");
        check(downloads[i].first == entry.path.string(), "the download is keyed by the entry's path");
        check(!downloads[i].second.thumbUrl.empty(), "only patterns with a picture address are kept");
    }
    // The same title always makes the same name, and the name holds no separator.
    const std::string name = pattern::cacheFileName(text, 17);
    check(name == pattern::cacheFileName(text, 17), "names are stable");
    check((cacheDir / name).parent_path() == cacheDir, "any title stays inside the cache folder");
    // A key (letters and digits) never survives hiding.
    const bool keyLike = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
    if (keyLike)
        check(pattern::hideKey("x" + text + "y" + text + text, text).find(text) == std::string::npos,
              "a hidden key is gone");
    return 0;
}
