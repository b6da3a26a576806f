#include "support/OscTools.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

extern char** environ;

namespace ks::test {
namespace {

int run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args.front());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> withValues(std::vector<std::string> args, const std::string& types,
                                    const std::vector<std::string>& values)
{
    if (!types.empty())
        args.push_back(types);
    args.insert(args.end(), values.begin(), values.end());
    return args;
}

} // namespace

int oscSend(uint16_t port, const std::string& address, const std::string& types, const std::vector<std::string>& values)
{
    return run(withValues({"oscsend", "127.0.0.1", std::to_string(port), address}, types, values));
}

int oscSendUrl(const std::string& url, const std::string& address, const std::string& types,
               const std::vector<std::string>& values)
{
    return run(withValues({"oscsend", url, address}, types, values));
}

void sendDatagram(uint16_t port, const std::vector<uint8_t>& bytes, const std::string& fromAddress)
{
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::make_address(fromAddress), 0));
    socket.send_to(asio::buffer(bytes), asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

uint16_t freeUdpPort()
{
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return socket.local_endpoint().port();
}

} // namespace ks::test
