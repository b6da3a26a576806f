/*
 * Accepts connections on one thread and answers each request on another, from replies the test can
 * change while the server runs. The constructor binds, listens and starts serve(), which hands
 * connections to answer(). The mutex guards the settings and the recorded request lines shared
 * between the test and those threads; two atomics carry the stop flag and the connection count.
 */
#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace ks::test {

HttpServer::HttpServer()
{
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back for url(), so test
    // programs running side by side do not collide.
    addr.sin_port = 0;
    bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    listen(listenFd, 64);
    // Started last, because serve() needs the listening socket.
    thread = std::thread([this] { serve(); });
}

HttpServer::~HttpServer()
{
    // serve() is joined first, since it adds to `answering`; only then is the list stable enough
    // to walk. The socket closes last because serve() polls it.
    stopping = true;
    thread.join();
    for (auto& a : answering)
        a.thread.join();
    close(listenFd);
}

void HttpServer::setBody(const std::string& b, int s)
{
    std::lock_guard lock(mutex);
    body = b;
    status = s;
}

void HttpServer::setRoute(const std::string& prefix, const std::string& b, int s, const std::string& contentType)
{
    std::lock_guard lock(mutex);
    routes[prefix] = Reply{b, s, contentType};
}

void HttpServer::clearRoutes()
{
    std::lock_guard lock(mutex);
    routes.clear();
}

void HttpServer::setSilent(bool s)
{
    std::lock_guard lock(mutex);
    silent = s;
}

void HttpServer::setLatency(std::chrono::milliseconds least, std::chrono::milliseconds most)
{
    std::lock_guard lock(mutex);
    latencyLeast = least;
    // The distribution in answer() needs its lower bound not above its upper: (50, 20) becomes a
    // fixed 50 ms.
    latencyMost = most < least ? least : most;
}

std::string HttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string HttpServer::lastRequestLine() const
{
    std::lock_guard lock(mutex);
    return lines.empty() ? std::string() : lines.back();
}

std::vector<std::string> HttpServer::requestLines() const
{
    std::lock_guard lock(mutex);
    return lines;
}

void HttpServer::serve()
{
    // Silent connections stay open (unanswered) until the server goes.
    std::vector<int> held;
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        // The 20 ms limit is what lets the loop notice `stopping` when no client comes.
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        bool quiet = false;
        {
            std::lock_guard lock(mutex);
            quiet = silent;
        }
        // Counted on accept, before anything is read, so requests() includes silent connections
        // and can run ahead of requestLines().
        ++requestCount;
        if (quiet) {
            held.push_back(client);
            continue;
        }
        // Finished answers are joined as new ones come, so a long run keeps few threads.
        for (auto it = answering.begin(); it != answering.end();) {
            // The flag is set as the thread's last step, so this join hardly waits and does not
            // hold up accepting.
            if (*it->done) {
                it->thread.join();
                it = answering.erase(it);
            } else {
                ++it;
            }
        }
        // Shared by the thread and its entry, so the flag stays valid when the vector moves or
        // erases entries.
        auto done = std::make_shared<std::atomic<bool>>(false);
        answering.push_back({std::thread([this, client, done] {
                                 answer(client);
                                 close(client);
                                 *done = true;
                             }),
                             done});
    }
    for (int fd : held)
        close(fd);
}

void HttpServer::answer(int client)
{
    std::string request;
    char buffer[4096];
    // Headers may arrive in pieces, so the whole text is searched after each read. A client that
    // sends nothing for 2 s is closed without a reply.
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return;
        const ssize_t n = read(client, buffer, sizeof(buffer));
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    // For "GET /x HTTP/1.1" the first space is at 3, so the target starts at 4 and runs to the
    // space at 6: "/x".
    const size_t targetStart = line.find(' ') + 1;
    const std::string target = line.substr(targetStart, line.find(' ', targetStart) - targetStart);
    Reply reply{body, status, "application/json"};
    std::chrono::milliseconds delay{0};
    {
        // Also covers the random generator, which the answering threads share. Released before the
        // wait below, so that slow answers can overlap.
        std::lock_guard lock(mutex);
        lines.push_back(line);
        reply = Reply{body, status, "application/json"};
        // With routes "/img" and "/img/3.png", the target "/img/3.png" raises `matched` to 4, then
        // to 10, and the longer route's reply stays.
        size_t matched = 0;
        for (const auto& [prefix, r] : routes)
            if (target.rfind(prefix, 0) == 0 && prefix.size() >= matched) {
                matched = prefix.size();
                reply = r;
            }
        if (latencyMost.count() > 0)
            delay = std::chrono::milliseconds(
                std::uniform_int_distribution<long>(latencyLeast.count(), latencyMost.count())(random));
    }
    // Sleeps in short steps, so that a closing server does not wait out a long latency.
    for (auto until = std::chrono::steady_clock::now() + delay; std::chrono::steady_clock::now() < until && !stopping;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                             "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < text.size()) {
        // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
        // that hung up into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace ks::test
