#pragma once
// The short list of status lines a device configurator shows (loading, applying, verifying) and
// the OSC dialog shows (command echoes). Producers push from any thread; one reader on the main
// thread takes the changed flag, copies the lines and trims the oldest ones.
#include <mutex>
#include <string>
#include <vector>

namespace ks {

class ConfigMessageQueue {
public:
    struct Line {
        std::string text;
        // 0 information, 1 success, 2 error.
        int kind = 0;
    };

    ConfigMessageQueue() = default;
    // Keeps only the newest `maxLines` lines (0: no limit), for queues fed from outside.
    explicit ConfigMessageQueue(size_t maxLines) : maxLines(maxLines) {}
    ConfigMessageQueue(const ConfigMessageQueue&) = delete;
    ConfigMessageQueue& operator=(const ConfigMessageQueue&) = delete;

    // With replaceLast, a progress line overwrites the last line in place (appended when empty).
    void push(const std::string& text, bool replaceLast, int kind);
    // Drops the oldest line; nothing on an empty list.
    void popFront();
    size_t size() const;
    bool takeChanged();
    std::vector<Line> getLines() const;

private:
    mutable std::mutex mutex;
    size_t maxLines = 0;
    bool changed = false;
    std::vector<Line> lines;
};

} // namespace ks
