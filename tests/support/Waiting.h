#pragma once
// Small helpers for tests that watch worker threads and device traffic.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

// Polls `condition` every `interval` until it holds; false once `limit` has passed. A condition
// that starts a process (an X tool) takes a longer interval.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60),
                    std::chrono::milliseconds interval = std::chrono::milliseconds(2))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

// The lines that begin with `prefix`, in order.
inline std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace ks::test
