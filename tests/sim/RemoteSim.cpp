#include "sim/RemoteSim.h"

#include <algorithm>

namespace ks::sim {

RemoteSim::RemoteSim()
{
    peer_.onLine([this](const std::string& line) { return onLine(line); });
}

void RemoteSim::plugIn()
{
    peer_.listAs(0x04d8, 0x00df);
}

void RemoteSim::script(const std::string& command, const Reply& reply)
{
    std::lock_guard lock(mutex_);
    standing_[command] = reply;
}

void RemoteSim::scriptOnce(const std::string& command, const Reply& reply)
{
    std::lock_guard lock(mutex_);
    once_[command].push_back(reply);
}

void RemoteSim::silence(const std::string& command)
{
    Reply reply;
    reply.silent = true;
    script(command, reply);
}

std::vector<std::string> RemoteSim::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::chrono::steady_clock::time_point> RemoteSim::commandTimes() const
{
    std::lock_guard lock(mutex_);
    return times_;
}

int RemoteSim::countCommands(const std::string& command) const
{
    std::lock_guard lock(mutex_);
    return int(std::count(commands_.begin(), commands_.end(), command));
}

void RemoteSim::clearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
    times_.clear();
}

std::string RemoteSim::text(const std::string& command, const Reply& reply)
{
    if (reply.silent)
        return {};
    std::string out;
    for (const auto& line : reply.before)
        out += line + reply.lineEnd;
    const std::string echo = reply.echo.value_or(command);
    if (!echo.empty())
        out += echo + reply.lineEnd;
    for (const auto& line : reply.lines)
        out += line + reply.lineEnd;
    if (!reply.final.empty())
        out += reply.final + reply.lineEnd;
    return out;
}

std::string RemoteSim::onLine(const std::string& line)
{
    std::string command = line;
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
        command.pop_back();
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        times_.push_back(std::chrono::steady_clock::now());
        if (auto once = once_.find(command); once != once_.end() && !once->second.empty()) {
            reply = once->second.front();
            once->second.pop_front();
        } else if (auto standing = standing_.find(command); standing != standing_.end()) {
            reply = standing->second;
        }
    }
    return text(command, reply);
}

} // namespace ks::sim
