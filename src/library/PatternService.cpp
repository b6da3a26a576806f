/*
 * Builds the service's query addresses and turns its JSON replies into library entries with
 * matching downloads. A PatternQuery becomes an address in buildQueryUrl; the reply body goes
 * through readReply, which names a cache file for each usable pattern and records under that path
 * where its picture comes from. The helpers around the API key decide from an address whether the
 * key may be sent and remove it from texts.
 */
#include "library/PatternService.h"

#include "fw/JsonTree.h"
#include "fw/Log.h"

#include <algorithm>
#include <cctype>

namespace ks::pattern {

namespace fs = std::filesystem;

namespace {

constexpr size_t maxTitleBytes = 150;

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so a plain char has to pass
    // through unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Integers are read from their text; text that is not a number reads as 0.
int number(const fw::JsonTree& node)
{
    return node.getValue<int>();
}

const fw::JsonTree& required(const fw::JsonTree& node, const std::string& name)
{
    if (!node.hasChild(name, true))
        throw fw::JsonTree::ExcChildNotFound("missing \"" + name + "\"");
    return node.getChild(name, true);
}

// 127.a.b.c with four decimal parts.
bool isLoopbackIpv4(const std::string& host)
{
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string part = host.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        if (parts == 0 && part != "127")
            return false;
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

bool isUtf8Continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::string escapeQueryText(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The test for c < 128 keeps the locale from letting other bytes through as letters: "é"
        // is the bytes C3 A9 and becomes "%C3%A9".
        if ((c < 128 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string sortWord(int sort)
{
    switch (sort) {
    case 0: return "trending";
    case 2: return "downloads";
    case 3: return "rating";
    default: return "recent";
    }
}

std::string buildQueryUrl(const std::string& baseUrl, const std::string& apiKey, const PatternQuery& query)
{
    // Text "red sun", sort 3, type 1 and page 2 of 60 give
    // "/patterns?page=2&per_page=60&q=red+sun&sort=rating&type=static" after the base. With a key
    // the result holds it in plain text, so it has to pass through hideKey before it is logged.
    std::string url = baseUrl + "/patterns?page=" + std::to_string(query.page) + "&per_page=" +
                      std::to_string(query.perPage);
    if (!query.text.empty())
        url += "&q=" + escapeQueryText(query.text);
    if (query.sort)
        url += "&sort=" + sortWord(*query.sort);
    if (query.type && *query.type != 0)
        url += std::string("&type=") + (*query.type == 1 ? "static" : "dynamic");
    if (!apiKey.empty())
        url += "&api_key=" + apiKey;
    return url;
}

std::string hideKey(const std::string& text, const std::string& apiKey)
{
    // An empty key would be found at every position and the loop below would never end.
    if (apiKey.empty())
        return text;
    std::string out = text;
    // The search resumes behind the three asterisks, so a key that itself holds an asterisk cannot
    // match its own replacement again.
    for (size_t at = out.find(apiKey); at != std::string::npos; at = out.find(apiKey, at + 3))
        out.replace(at, apiKey.size(), "***");
    return out;
}

std::string hostOf(const std::string& url)
{
    const std::string l = lower(url);
    size_t start = 0;
    if (l.rfind("http://", 0) == 0)
        start = 7;
    else if (l.rfind("https://", 0) == 0)
        start = 8;
    else
        return {};
    const size_t end = l.find_first_of("/?#", start);
    std::string authority = l.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // The colons inside a bracketed IPv6 host are not port separators: "[::1]:8080" gives "[::1]",
    // and a missing bracket gives no host.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool keyMayTravelTo(const std::string& baseUrl)
{
    const std::string host = hostOf(baseUrl);
    if (host.empty())
        return false;
    if (lower(baseUrl).rfind("https://", 0) == 0)
        return true;
    return host == "localhost" || host == "[::1]" || isLoopbackIpv4(host);
}

std::string cacheFileName(const std::string& title, int id)
{
    std::string name;
    for (size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        // Looks at the title, not at `name`, where the previous dot is already replaced: "a..b"
        // becomes "a__b", while the single dot of "v1.5" stays.
        const bool dotRun = c == '.' && ((i > 0 && title[i - 1] == '.') || (i + 1 < title.size() && title[i + 1] == '.'));
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || dotRun)
            name += '_';
        else
            name += static_cast<char>(c);
    }
    if (name.size() > maxTitleBytes) {
        // name[cut] is the first byte dropped. If a three-byte character starts at 149, byte 150
        // is a continuation, so the cut moves back to 149 and the whole character goes.
        size_t cut = maxTitleBytes;
        while (cut > 0 && isUtf8Continuation(static_cast<unsigned char>(name[cut])))
            --cut;
        name.resize(cut);
    }
    // Added after the cut, so the id is never shortened and keeps patterns with equal titles
    // apart.
    return name + " (" + std::to_string(id) + ").png";
}

void readReply(const std::string& body, const fs::path& cacheDir, ImageSourcePage& page,
               std::vector<std::pair<std::string, PatternDownload>>& downloads)
{
    const fw::JsonTree root = fw::JsonTree::parse(body);
    if (!root.isObject())
        throw fw::JsonTree::ExcParse("the reply is not a JSON object");
    if (root.hasChild("meta", true)) {
        const fw::JsonTree& meta = root.getChild("meta", true);
        const int current = number(required(meta, "current_page"));
        const int last = number(required(meta, "last_page"));
        const int perPage = number(required(meta, "per_page"));
        const int total = number(required(meta, "total"));
        // Assigned only once all four are read: a missing one throws and leaves the page's numbers
        // as they were.
        page.currentPage = current;
        page.lastPage = last;
        page.perPage = perPage;
        page.total = total;
    }
    if (!root.hasChild("data", true))
        return;
    for (const fw::JsonTree& item : root.getChild("data", true)) {
        const int id = number(required(item, "id"));
        const std::string title = required(item, "title").getValue();
        const bool hasUrl = item.hasChild("thumb_url", true) && item.getChild("thumb_url", true).isValue() &&
                            !item.getChild("thumb_url", true).getValue().empty();
        if (!hasUrl) {
            KS_LOG_W("Pattern " << id << " (\"" << title << "\") has no thumb_url, skipping");
            continue;
        }
        const fs::path path = cacheDir / cacheFileName(title, id);
        // The download's key is the text of the entry's path, which links the two lists; skipped
        // patterns join neither.
        downloads.emplace_back(path.string(), PatternDownload{item.getChild("thumb_url", true).getValue(), id});
        page.entries.push_back({path, title, false});
    }
}

} // namespace ks::pattern
