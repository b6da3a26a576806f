/*
 * Gives tests OSC peers outside their own process. Messages go out by running oscsend to its end
 * or as raw datagrams through a short-lived socket; they come in through an oscdump child whose
 * printed output lands in a file. OscDump starts that child and then probes the port until it is
 * held or answers, while output() and waitFor() read the file as the child goes on writing.
 */
#include "support/OscTools.h"

#include "support/Waiting.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ks::test {
namespace {

int run(std::vector<std::string> args)
{
    // These pointers lead into the strings of `args`, so `args` must not change until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args.front());
    int status = 0;
    // A signal can interrupt waitpid, hence the retry.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> withValues(std::vector<std::string> args, const std::string& types,
                                    const std::vector<std::string>& values)
{
    // Empty types add no argument at all; types "i" with values {"5"} end the command line in `i
    // 5`.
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
    // The socket closes on return, which frees the port for the caller but also for any other
    // process until the caller binds it.
    return socket.local_endpoint().port();
}

uint16_t freeTcpPort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

namespace {

bool udpPortTaken(uint16_t port)
{
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::v4());
    asio::error_code error;
    socket.bind(asio::ip::udp::endpoint(asio::ip::udp::v4(), port), error);
    // Only a port in use counts as taken; a bind that fails otherwise gives false. A bind that
    // succeeds is undone when the socket goes, leaving the port to the tool.
    return error == asio::error::address_in_use;
}

bool tcpPortAnswers(uint16_t port)
{
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    asio::error_code error;
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    return !error;
}

} // namespace

OscDump::OscDump(uint16_t port, bool tcp)
{
    char folder[] = "/tmp/ks-oscdump-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("no temporary folder");
    outputFile = std::string(folder) + "/out.txt";
    // With -L oscdump writes out its text line by line; buffered in blocks, a message could stay
    // out of the file long after it arrived.
    std::vector<std::string> args = {"oscdump", "-L",
                                     tcp ? "osc.tcp://:" + std::to_string(port) : std::to_string(port)};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output; the parent's own stays as it was.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start oscdump");
    // A TCP probe is a connection of its own, which the tool takes and drops.
    ready = ks::test::waitFor([&] { return tcp ? tcpPortAnswers(port) : udpPortTaken(port); }, std::chrono::seconds(30));
}

OscDump::~OscDump()
{
    // The child is stopped and reaped before its output folder is deleted, so it neither lingers
    // as a zombie nor writes there any more.
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(outputFile).parent_path(), ec);
}

std::string OscDump::output() const
{
    std::ifstream in(outputFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool OscDump::waitFor(const std::string& text) const
{
    return ks::test::waitFor([&] { return output().find(text) != std::string::npos; });
}

} // namespace ks::test
