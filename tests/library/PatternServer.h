#pragma once
// The online pattern service as the library tests meet it: the local HTTP server answering the
// pattern queries under "/api/v1/patterns" with pages of patterns whose pictures it serves under
// "/img/", a throwaway data folder holding the cache folder, and a test key.
#include "core/ViewState.h"
#include "support/HttpServer.h"
#include "support/ImageFixtures.h"
#include "support/TempDataDir.h"

#include "fw/Image.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {

class PatternServer {
public:
    static constexpr const char* key = "TESTKEY0123456789abcdefg";
    static constexpr const char* domain = "patterns.test";

    PatternServer() : previousCache(paviraCacheDir) { paviraCacheDir = data.root() / "pavira_cache"; }
    ~PatternServer() { paviraCacheDir = previousCache; }
    PatternServer(const PatternServer&) = delete;
    PatternServer& operator=(const PatternServer&) = delete;

    std::string base() const { return server.url("/api/v1"); }
    std::filesystem::path cache() const { return paviraCacheDir; }

    // A reply page of patterns first..last (id n is titled "Pattern n"), each with its picture.
    static std::string page(int first, int last, int current, int lastPage)
    {
        std::string data;
        for (int id = first; id <= last; ++id)
            data += (data.empty() ? "" : ",") + pattern(id, "Pattern " + std::to_string(id));
        return R"({"meta":{"current_page":)" + std::to_string(current) + R"(,"last_page":)" +
               std::to_string(lastPage) + R"(,"per_page":60,"total":)" + std::to_string(last) + R"(},"data":[)" +
               data + "]}";
    }
    static std::string pattern(int id, const std::string& title)
    {
        return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title + R"(","thumb_url":"/img/)" +
               std::to_string(id) + R"(.png"})";
    }
    // The reply body with every picture address made absolute on this server.
    std::string served(std::string body) const
    {
        const std::string relative = "\"/img/";
        const std::string absolute = "\"" + server.url("/img/");
        for (size_t at = body.find(relative); at != std::string::npos; at = body.find(relative, at + absolute.size()))
            body.replace(at, relative.size(), absolute);
        return body;
    }
    void answer(const std::string& body, int status = 200)
    {
        server.setRoute("/api/v1/patterns", served(body), status, "application/json");
    }
    // The reply to the queries for one page number only.
    void answerPage(int number, const std::string& body, int status = 200)
    {
        server.setRoute("/api/v1/patterns?page=" + std::to_string(number) + "&", served(body), status,
                        "application/json");
    }
    // The last pattern query's request line.
    std::string lastQuery() const
    {
        const auto lines = server.requestLines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind("GET /api/v1/patterns", 0) == 0)
                return *it;
        return {};
    }
    // Pictures 40 x 20 for every id below `count`.
    void servePictures(int count)
    {
        const std::string png = fw::encodeImage(smoothPicture(40, 20), "png");
        for (int id = 0; id < count; ++id)
            server.setRoute("/img/" + std::to_string(id) + ".png", png, 200, "image/png");
    }
    // Request lines that start with "GET " + `prefix`.
    int requestsFor(const std::string& prefix) const
    {
        const auto lines = server.requestLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("GET " + prefix, 0) == 0;
        }));
    }
    int queries() const { return requestsFor("/api/v1/patterns"); }

    TempDataDir data;
    HttpServer server;

private:
    std::filesystem::path previousCache;
};

} // namespace ks::test
