/*
 * The methods here share one mutex, so the lines and the changed flag move together, and getLines
 * hands out a copy that later pushes leave alone.
 */
#include "comm/ConfigMessageQueue.h"

#include <cstddef>

namespace ks {

void ConfigMessageQueue::push(const std::string& text, bool replaceLast, int kind)
{
    std::lock_guard lock(mutex);
    if (replaceLast && !lines.empty())
        lines.back() = {text, kind};
    else
        lines.push_back({text, kind});
    // With maxLines 3, a fourth line drops the first.
    if (maxLines > 0 && lines.size() > maxLines)
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - maxLines));
    changed = true;
}

void ConfigMessageQueue::popFront()
{
    std::lock_guard lock(mutex);
    if (lines.empty())
        return;
    lines.erase(lines.begin());
    changed = true;
}

size_t ConfigMessageQueue::size() const
{
    std::lock_guard lock(mutex);
    return lines.size();
}

bool ConfigMessageQueue::takeChanged()
{
    std::lock_guard lock(mutex);
    // Read and reset under one lock, so a push landing between the two can't lose its flag.
    bool was = changed;
    changed = false;
    return was;
}

std::vector<ConfigMessageQueue::Line> ConfigMessageQueue::getLines() const
{
    std::lock_guard lock(mutex);
    return lines;
}

} // namespace ks
