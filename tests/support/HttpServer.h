#pragma once
// A one-route HTTP server on 127.0.0.1 for the network tests: every GET gets the body set, or,
// when silent, the connection is accepted and never answered. Serves on its own thread until
// destroyed.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace ks::test {

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void setBody(const std::string& body, int status = 200);
    void setSilent(bool silent);
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/ksupdate/version.json") const;
    int requests() const { return requestCount; }
    // The request line of the last request ("GET /x HTTP/1.1").
    std::string lastRequestLine() const;

private:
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
    std::string requestLine;
    std::thread thread;
};

} // namespace ks::test
