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
    addr.sin_port = 0;
    bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    listen(listenFd, 16);
    thread = std::thread([this] { serve(); });
}

HttpServer::~HttpServer()
{
    stopping = true;
    thread.join();
    close(listenFd);
}

void HttpServer::setBody(const std::string& b, int s)
{
    std::lock_guard lock(mutex);
    body = b;
    status = s;
}

void HttpServer::setSilent(bool s)
{
    std::lock_guard lock(mutex);
    silent = s;
}

std::string HttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string HttpServer::lastRequestLine() const
{
    std::lock_guard lock(mutex);
    return requestLine;
}

void HttpServer::serve()
{
    // Silent connections stay open (unanswered) until the server goes.
    std::vector<int> held;
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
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
        ++requestCount;
        if (quiet) {
            held.push_back(client);
            continue;
        }
        answer(client);
        close(client);
    }
    for (int fd : held)
        close(fd);
}

void HttpServer::answer(int client)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return;
        const ssize_t n = read(client, buffer, sizeof(buffer));
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::string reply;
    {
        std::lock_guard lock(mutex);
        requestLine = request.substr(0, request.find("\r\n"));
        reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace ks::test
