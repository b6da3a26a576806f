/*
 * Feeds a repeating pattern into a PtyPeer from a thread of its own and keeps only a bounded
 * backlog queued there. The probe handler, stop() and the destructor steer that thread through
 * atomic flags alone.
 */
#include "sim/EndlessSender.h"

#include <future>

namespace ks::sim {
namespace {

// Kept queued ahead of the terminal, so the peer never runs dry between top-ups.
constexpr size_t aheadBytes = 64 * 1024;

} // namespace

EndlessSender::EndlessSender(Start start)
{
    if (start == Start::AtOnce) {
        streaming_ = true;
    } else {
        // Runs on the peer's thread. stopped_ is not cleared again, so a probe that comes after
        // stop() leaves the stream off.
        peer_.onLine([this](const std::string& line) {
            if (line == "v\n" || line == "v\r\n")
                streaming_ = !stopped_;
            return std::string();
        });
    }
    thread_ = std::thread([this] { run(); });
}

EndlessSender::~EndlessSender()
{
    quit_ = true;
    // Joined before the members are destroyed, because run() uses peer_ until it ends.
    thread_.join();
}

void EndlessSender::stop()
{
    stopped_ = true;
    streaming_ = false;
}

std::string EndlessSender::pattern()
{
    std::string bytes(256, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    return bytes;
}

void EndlessSender::run()
{
    std::string chunk;
    while (chunk.size() < 16 * 1024)
        chunk += pattern();
    // Counts what this loop queued; less sentCount(), that is the backlog. While nothing goes out,
    // four chunks of 16 KiB fill the 64 KiB.
    size_t queued = 0;
    while (!quit_) {
        if (streaming_ && queued < peer_.sentCount() + aheadBytes) {
            peer_.send(chunk);
            queued += chunk.size();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool EndlessSender::endsWithin(std::chrono::milliseconds limit, const std::function<void()>& work)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    // Has to come before get(), which waits without a limit for the work to return.
    stop();
    done.get();
    return false;
}

} // namespace ks::sim
