#pragma once
// A small HTTP server on 127.0.0.1 for the network tests. Every GET gets the reply of the longest
// route whose prefix starts its target (path and query), else the default body; or, when silent,
// the connection is accepted and never answered. Each connection is answered on its own thread,
// after the latency set, so slow answers overlap as a real server's do. Serves until destroyed.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void setBody(const std::string& body, int status = 200);
    // A reply for every target that starts with `prefix` ("/api/v1/patterns", "/img/3.png").
    void setRoute(const std::string& prefix, const std::string& body, int status = 200,
                  const std::string& contentType = "application/octet-stream");
    void clearRoutes();
    void setSilent(bool silent);
    // Each answer waits a time drawn evenly from [least, most] before it is sent.
    void setLatency(std::chrono::milliseconds least, std::chrono::milliseconds most);
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/ksupdate/version.json") const;
    int requests() const { return requestCount; }
    // The request line of the last request ("GET /x HTTP/1.1").
    std::string lastRequestLine() const;
    // Every request line read, in order.
    std::vector<std::string> requestLines() const;

private:
    struct Reply {
        std::string body;
        int status = 200;
        std::string contentType;
    };

    void serve();
    void answer(int client);

    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> requestCount{0};
    mutable std::mutex mutex;
    std::string body;
    int status = 200;
    bool silent = false;
    std::map<std::string, Reply> routes;
    std::chrono::milliseconds latencyLeast{0};
    std::chrono::milliseconds latencyMost{0};
    std::mt19937 random{7};
    std::vector<std::string> lines;
    struct Answering {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Touched by the serving thread only, then by the destructor after it ended.
    std::vector<Answering> answering;
    std::thread thread;
};

} // namespace ks::test
